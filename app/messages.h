// The program's name and the texts of its message boxes, as Windows-1252 bytes.
#pragma once

// Caption of every message box, and the resource name of the dialog and its icon.
constexpr const char PROGRAM_NAME[] = "Vorpelk";

constexpr const char MSG_ENTER_ALPHA[] = "Bitte alpha eingeben.";
constexpr const char MSG_ENTER_BETA[] = "Bitte beta eingeben.";
constexpr const char MSG_ENTER_P[] = "Bitte p eingeben.";
constexpr const char MSG_ENTER_PLAINTEXT[] = "Bitte Klartext eingeben.";
constexpr const char MSG_ENTER_A[] = "Bitte a eingeben.";
constexpr const char MSG_ENTER_CIPHERTEXT[] = "Bitte Geheimtext eingeben.";
// "ä" is the single byte 0xE4 in Windows-1252.
constexpr const char MSG_BIT_LENGTH[] = "20 <= Bitl\xe4nge <= 200";
