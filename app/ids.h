/* Dialog, control and command identifiers, shared by the resource script and the program. */
#ifndef VORPELK_APP_IDS_H
#define VORPELK_APP_IDS_H

/* Commands (buttons); IDCANCEL (2, the Escape key) closes the dialog. */
#define IDC_ENCRYPT 100
#define IDC_DECRYPT 101
#define IDC_NEW_KEYPAIR 102
#define IDC_SAVE_PUBLIC_KEY 103
#define IDC_SAVE_CIPHERTEXT 104
#define IDC_CLOSE 2

/* Fields. */
#define IDC_PLAINTEXT 200
#define IDC_CIPHERTEXT 201
#define IDC_ALPHA 202
#define IDC_BETA 203
#define IDC_P 204
#define IDC_A 205
#define IDC_BITS 206

/* Labels and group boxes carry no identifier of their own. */
#define IDC_NONE (-1)

#endif
