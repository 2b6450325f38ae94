// End-to-end tests: the real vorpelk.exe under Wine, worked as a user works it.
#include "app/ids.h"
#include "tests/win32/e2e/driver.h"
#include "tests/win32/e2e/probe.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#ifndef PROBE_DLL
#error "PROBE_DLL names the hook library"
#endif

namespace {

const char BIT_LENGTH_MESSAGE[] = "20 <= Bitl\xe4nge <= 200";
// A multi-line German text, Windows-1252: umlauts, sharp s, and line breaks of two bytes.
const char GERMAN_TEXT[] = "Gr\xfc\xdf"
                           "e aus K\xf6ln!\r\n\xc4rger \xfc"
                           "ber \xd6l und Stra\xdf"
                           "en.\r\nEnde";

class Dialog : public testing::Test {
  protected:
    Program program;
    void SetUp() override { ASSERT_TRUE(start_program_with(program, "")); }
    void TearDown() override { stop_program(program); }

    void generate(unsigned bits) {
        set_field(program, IDC_BITS, std::to_string(bits));
        press(program, IDC_NEW_KEYPAIR);
    }
};

// The number's bit length when text is read in radix; 0 when it is not such a number.
size_t bits_in_radix(const std::string &text, int radix) {
    mpz_t x;
    mpz_init(x);
    size_t bits = mpz_set_str(x, text.c_str(), radix) == 0 ? mpz_sizeinbase(x, 2) : 0;
    mpz_clear(x);
    return bits;
}

bool only_digits_of(const std::string &text, const char *digits) {
    return !text.empty() && text.find_first_not_of(digits) == std::string::npos;
}

} // namespace

TEST_F(Dialog, KeyPairEncryptionAndDecryptionRoundTripAGermanText) {
    generate(200);
    std::string p = field(program, IDC_P);
    EXPECT_EQ(bits_in_radix(p, 10), 200u);
    for (int id : {IDC_P, IDC_ALPHA, IDC_BETA, IDC_A})
        EXPECT_TRUE(only_digits_of(field(program, id), "0123456789")) << id;
    EXPECT_EQ(field(program, IDC_BITS), "200");

    set_field(program, IDC_PLAINTEXT, GERMAN_TEXT);
    set_field(program, IDC_BITS, "");
    press(program, IDC_ENCRYPT);
    std::string ciphertext = field(program, IDC_CIPHERTEXT);
    EXPECT_TRUE(only_digits_of(ciphertext, "0123456789_")) << ciphertext;
    EXPECT_EQ(field(program, IDC_BITS), "200");
    EXPECT_EQ(field(program, IDC_PLAINTEXT), GERMAN_TEXT);

    set_field(program, IDC_PLAINTEXT, "");
    press(program, IDC_DECRYPT);
    EXPECT_EQ(field(program, IDC_PLAINTEXT), GERMAN_TEXT);
    EXPECT_EQ(field(program, IDC_CIPHERTEXT), ciphertext);
    EXPECT_TRUE(no_message_box(program));
}

TEST_F(Dialog, EveryMissingInputIsReportedInItsMessageBox) {
    struct Case {
        const char *alpha, *beta, *p, *a, *plaintext, *ciphertext, *bits;
        int button;
        const char *message;
    };
    const Case cases[] = {
        {"", "", "", "", "", "", "", IDC_ENCRYPT, "Bitte alpha eingeben."},
        {"2", "", "", "", "", "", "", IDC_ENCRYPT, "Bitte beta eingeben."},
        {"2", "3", "", "", "", "", "", IDC_ENCRYPT, "Bitte p eingeben."},
        {"2", "3", "1000003", "", "", "", "", IDC_ENCRYPT, "Bitte Klartext eingeben."},
        {"", "", "", "", "", "", "", IDC_DECRYPT, "Bitte p eingeben."},
        {"", "", "1000003", "", "", "", "", IDC_DECRYPT, "Bitte a eingeben."},
        {"", "", "1000003", "5", "", "", "", IDC_DECRYPT, "Bitte Geheimtext eingeben."},
        {"", "", "524287", "5", "", "1_2", "", IDC_DECRYPT, BIT_LENGTH_MESSAGE},
        {"", "", "7", "", "", "", "19", IDC_NEW_KEYPAIR, BIT_LENGTH_MESSAGE},
        {"", "", "7", "", "", "", "201", IDC_NEW_KEYPAIR, BIT_LENGTH_MESSAGE},
        {"", "", "7", "", "", "", "", IDC_NEW_KEYPAIR, BIT_LENGTH_MESSAGE},
        {"", "", "7", "", "", "", "zwanzig", IDC_NEW_KEYPAIR, BIT_LENGTH_MESSAGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        set_field(program, IDC_ALPHA, c.alpha);
        set_field(program, IDC_BETA, c.beta);
        set_field(program, IDC_P, c.p);
        set_field(program, IDC_A, c.a);
        set_field(program, IDC_PLAINTEXT, c.plaintext);
        set_field(program, IDC_CIPHERTEXT, c.ciphertext);
        set_field(program, IDC_BITS, c.bits);
        press_async(program, c.button);
        MessageBoxSeen box = read_and_dismiss_message(program);
        ASSERT_TRUE(box.shown);
        EXPECT_EQ(box.caption, "Vorpelk");
        EXPECT_EQ(box.text, c.message);
        EXPECT_TRUE(no_message_box(program));
        // Only a refused key pair leaves the number fields as they were.
        if (c.button == IDC_NEW_KEYPAIR) {
            EXPECT_EQ(field(program, IDC_P), c.p);
            EXPECT_EQ(field(program, IDC_ALPHA), "");
            EXPECT_EQ(field(program, IDC_BITS), c.bits);
        }
    }
    // The decrypt command shows the bit length of p before it refuses it.
    set_field(program, IDC_P, "524287");
    set_field(program, IDC_A, "5");
    set_field(program, IDC_CIPHERTEXT, "1_2");
    press_async(program, IDC_DECRYPT);
    EXPECT_EQ(read_and_dismiss_message(program).text, BIT_LENGTH_MESSAGE);
    EXPECT_EQ(field(program, IDC_BITS), "19");
}

TEST_F(Dialog, PastedCiphertextLongerThanTheDefaultEditLimitDecryptsWhole) {
    generate(200);
    // With a 200-bit p a block holds 199 bits, so 199 bytes fill eight blocks exactly: the
    // ciphertexts of such pieces, one after the other, are the ciphertext of the whole text.
    // (Encrypting the whole text at once would put one very long line into the word-wrapping
    // ciphertext field, which is slow to lay out.)
    std::string plaintext, ciphertext;
    for (int piece = 0; ciphertext.size() < 34000; ++piece) {
        std::string text = "Teil " + std::to_string(piece) + ": \xe4\xf6\xfc\xdf\r\n";
        while (text.size() < 199)
            text += static_cast<char>('a' + text.size() % 26);
        set_field(program, IDC_PLAINTEXT, text);
        press(program, IDC_ENCRYPT);
        plaintext += text;
        ciphertext += field(program, IDC_CIPHERTEXT);
    }
    // Line breaks inside a ciphertext are ignored, as in one pasted from a mail.
    std::string pasted;
    for (size_t at = 0; at < ciphertext.size(); at += 64)
        pasted += ciphertext.substr(at, 64) + "\r\n";
    ASSERT_GT(pasted.size(), 32767u);

    set_field(program, IDC_CIPHERTEXT, "");
    set_field(program, IDC_PLAINTEXT, "");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, pasted.size() + 1);
    memcpy(GlobalLock(memory), pasted.c_str(), pasted.size() + 1);
    GlobalUnlock(memory);
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
    DWORD_PTR result = 0;
    SendMessageTimeoutA(GetDlgItem(program.dialog, IDC_CIPHERTEXT), WM_PASTE, 0, 0, SMTO_NORMAL,
                        300000, &result);
    EXPECT_EQ(field(program, IDC_CIPHERTEXT).size(), pasted.size());

    press(program, IDC_DECRYPT);
    EXPECT_EQ(field(program, IDC_PLAINTEXT), plaintext);
}

TEST_F(Dialog, SavesThePublicKeyAndTheCiphertextThroughTheSaveDialog) {
    std::string folder = fresh_folder("save");
    generate(20);
    set_field(program, IDC_PLAINTEXT, "abc");
    press(program, IDC_ENCRYPT);
    std::string p = field(program, IDC_P), alpha = field(program, IDC_ALPHA),
                beta = field(program, IDC_BETA), ciphertext = field(program, IDC_CIPHERTEXT);
    const std::string key_file = "p     = " + p + "\r\nalpha = " + alpha + "\r\nbeta  = " + beta;

    struct Case {
        int button;
        const char *initial_name;
        const char *typed_name; // without folder
        const char *saved_name;
        std::string bytes;
    };
    const Case cases[] = {
        // The public key's default extension is pk, but the system's dialog appends the
        // filter's extension (txt) to a bare name; the name is typed whole here.
        {IDC_SAVE_PUBLIC_KEY, "public_key", "schluessel.pk", "schluessel.pk", key_file},
        {IDC_SAVE_CIPHERTEXT, "geheim", "nachricht", "nachricht.txt",
         ciphertext + std::string(1, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.saved_name);
        std::string path = folder + "\\" + c.saved_name;
        // Cancel writes nothing.
        press_async(program, c.button);
        HWND save = wait_for_box(program, "Save As");
        ASSERT_TRUE(save);
        EXPECT_EQ(item_text(save, 0x47C), c.initial_name);
        PostMessageA(GetDlgItem(save, IDCANCEL), BM_CLICK, 0, 0);
        ASSERT_TRUE(wait_gone(save));
        settle(program);
        EXPECT_FALSE(file_exists(path));

        // A name typed into the dialog and saved.
        press_async(program, c.button);
        save = wait_for_box(program, "Save As");
        ASSERT_TRUE(save);
        set_field(Program{program.process, save, 0}, 0x47C, folder + "\\" + c.typed_name);
        PostMessageA(GetDlgItem(save, IDOK), BM_CLICK, 0, 0);
        ASSERT_TRUE(wait_gone(save));
        settle(program);
        std::string bytes;
        ASSERT_TRUE(read_file(path, bytes));
        EXPECT_EQ(bytes, c.bytes);

        // Saving over it asks first; yes replaces the file's content.
        std::string stale =
            "stale content that is longer than the new one " + std::string(700, 'x');
        FILE *file = fopen(path.c_str(), "wb");
        fwrite(stale.data(), 1, stale.size(), file);
        fclose(file);
        press_async(program, c.button);
        save = wait_for_box(program, "Save As");
        ASSERT_TRUE(save);
        set_field(Program{program.process, save, 0}, 0x47C, path);
        PostMessageA(GetDlgItem(save, IDOK), BM_CLICK, 0, 0);
        HWND ask = nullptr;
        ASSERT_TRUE(eventually([&] {
            DWORD owner = 0;
            for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
                GetWindowThreadProcessId(w, &owner);
                if (owner == program.process.dwProcessId && w != save && w != program.dialog &&
                    IsWindowVisible(w) && GetDlgItem(w, IDYES)) {
                    ask = w;
                    return true;
                }
            }
            return false;
        }));
        PostMessageA(GetDlgItem(ask, IDYES), BM_CLICK, 0, 0);
        ASSERT_TRUE(wait_gone(save));
        settle(program);
        ASSERT_TRUE(read_file(path, bytes));
        EXPECT_EQ(bytes, c.bytes);
    }
    EXPECT_TRUE(no_message_box(program));
}

TEST_F(Dialog, EnterMakesANewLineInThePlaintextAndAKeyPairEverywhereElse) {
    set_field(program, IDC_BITS, "20");
    focus_control(program, IDC_PLAINTEXT);
    ASSERT_EQ(focused_id(program), IDC_PLAINTEXT);
    press_key('A');
    press_key(VK_RETURN);
    press_key('B');
    EXPECT_TRUE(eventually([&] { return field(program, IDC_PLAINTEXT) == "a\r\nb"; }))
        << field(program, IDC_PLAINTEXT);
    settle(program);
    EXPECT_EQ(field(program, IDC_P), "");

    for (int id : {IDC_ALPHA, IDC_BETA, IDC_P, IDC_A, IDC_CIPHERTEXT, IDC_BITS}) {
        SCOPED_TRACE(id);
        set_field(program, IDC_P, "");
        set_field(program, IDC_CIPHERTEXT, "1_2");
        focus_control(program, id);
        ASSERT_EQ(focused_id(program), id);
        press_key(VK_RETURN);
        EXPECT_TRUE(eventually([&] { return bits_in_radix(field(program, IDC_P), 10) == 20; }));
        EXPECT_EQ(field(program, IDC_CIPHERTEXT), "1_2");
        EXPECT_EQ(field(program, IDC_BITS), "20");
        EXPECT_EQ(field(program, IDC_PLAINTEXT), "a\r\nb");
    }
}

TEST_F(Dialog, TabVisitsTheControlsInTheirOrder) {
    focus_control(program, IDC_PLAINTEXT);
    ASSERT_EQ(focused_id(program), IDC_PLAINTEXT);
    const int order[] = {IDC_ENCRYPT,
                         IDC_DECRYPT,
                         IDC_CIPHERTEXT,
                         IDC_ALPHA,
                         IDC_BETA,
                         IDC_P,
                         IDC_BITS,
                         IDC_NEW_KEYPAIR,
                         IDC_A,
                         IDC_SAVE_PUBLIC_KEY,
                         IDC_SAVE_CIPHERTEXT,
                         IDC_PLAINTEXT};
    for (int expected : order) {
        press_key(VK_TAB);
        EXPECT_TRUE(eventually([&] { return focused_id(program) == expected; }))
            << "expected " << expected << ", focus on " << focused_id(program);
    }
    // Backwards, Shift+Tab retraces the same order.
    press_key(VK_TAB, true);
    EXPECT_TRUE(eventually([&] { return focused_id(program) == IDC_SAVE_CIPHERTEXT; }));
    // Tab moves the focus; it never enters a field as text.
    EXPECT_EQ(field(program, IDC_PLAINTEXT), "");
    EXPECT_EQ(field(program, IDC_CIPHERTEXT), "");
}

TEST_F(Dialog, ShowsItsIconAsTheSmallIconOnly) {
    HANDLE memory = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       sizeof(ProbeReport), PROBE_MEMORY_NAME);
    ASSERT_TRUE(memory);
    ProbeReport *report = static_cast<ProbeReport *>(
        MapViewOfFile(memory, FILE_MAP_WRITE, 0, 0, sizeof(ProbeReport)));
    memset(report, 0, sizeof *report);
    HMODULE probe = LoadLibraryA(PROBE_DLL);
    ASSERT_TRUE(probe);
    HOOKPROC hook_proc =
        reinterpret_cast<HOOKPROC>(reinterpret_cast<void *>(GetProcAddress(probe, "probe_hook")));
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, hook_proc, probe, program.dialog_thread);
    ASSERT_TRUE(hook) << GetLastError();
    DWORD_PTR result = 0;
    SendMessageTimeoutA(program.dialog, RegisterWindowMessageA(PROBE_MESSAGE_NAME), 0, 0,
                        SMTO_NORMAL, 20000, &result);
    EXPECT_TRUE(eventually([&] { return report->done != 0; }, 5000));
    UnhookWindowsHookEx(hook);
    EXPECT_NE(report->program_icon, 0u);
    EXPECT_EQ(report->small_icon, report->program_icon);
    EXPECT_EQ(report->big_icon, 0u);
    UnmapViewOfFile(report);
    CloseHandle(memory);
    FreeLibrary(probe);
}

TEST_F(Dialog, CanBeMinimisedButNeitherResizedNorMaximised) {
    LONG style = GetWindowLongA(program.dialog, GWL_STYLE);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_POPUP), 0);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    RECT before;
    GetWindowRect(program.dialog, &before);

    // No border offers a sizing handle.
    const POINT edges[] = {{before.left, (before.top + before.bottom) / 2},
                           {before.right - 1, (before.top + before.bottom) / 2},
                           {(before.left + before.right) / 2, before.bottom - 1},
                           {before.right - 1, before.bottom - 1}};
    for (POINT at : edges) {
        DWORD_PTR hit = 0;
        SendMessageTimeoutA(program.dialog, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y), SMTO_NORMAL,
                            20000, &hit);
        EXPECT_FALSE(hit >= HTSIZEFIRST && hit <= HTSIZELAST) << hit;
    }
    // A double click on the title bar does not maximise it.
    PostMessageA(program.dialog, WM_NCLBUTTONDBLCLK, HTCAPTION,
                 MAKELPARAM(before.left + 60, before.top + 8));
    settle(program);
    RECT after;
    GetWindowRect(program.dialog, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_FALSE(IsZoomed(program.dialog));

    // The window menu's commands, sent: they open no window of their own.
    DWORD_PTR result = 0;
    SendMessageTimeoutA(program.dialog, WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_NORMAL, 20000, &result);
    EXPECT_TRUE(eventually([&] { return IsIconic(program.dialog) != FALSE; }));
    SendMessageTimeoutA(program.dialog, WM_SYSCOMMAND, SC_RESTORE, 0, SMTO_NORMAL, 20000, &result);
    EXPECT_TRUE(eventually([&] { return IsIconic(program.dialog) == FALSE; }));
    GetWindowRect(program.dialog, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
}

namespace {

struct ControlRow {
    const char *class_name;
    int id;
    const char *text;
    RECT units; // left, top, right, bottom in dialog units
    LONG style; // beyond WS_CHILD | WS_VISIBLE
};

const ControlRow CONTROLS[] = {
    {"Button", -1, "Nachricht", {5, 5, 375, 150}, BS_GROUPBOX},
    {"Static", -1, "Klartext", {15, 20, 40, 28}, SS_LEFT | WS_GROUP},
    {"Edit",
     IDC_PLAINTEXT,
     "",
     {15, 30, 165, 140},
     ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | WS_BORDER | WS_VSCROLL |
         WS_HSCROLL | WS_TABSTOP},
    {"Button", IDC_ENCRYPT, "-->", {175, 65, 205, 79}, BS_PUSHBUTTON | WS_TABSTOP},
    {"Button", IDC_DECRYPT, "<--", {175, 90, 205, 104}, BS_PUSHBUTTON | WS_TABSTOP},
    {"Static", -1, "Geheimtext", {215, 20, 255, 28}, SS_LEFT | WS_GROUP},
    {"Edit",
     IDC_CIPHERTEXT,
     "",
     {215, 30, 365, 140},
     ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
    {"Button", -1, "Parameter", {5, 155, 375, 270}, BS_GROUPBOX},
    {"Static", -1, "alpha", {15, 170, 35, 178}, SS_LEFT | WS_GROUP},
    {"Edit",
     IDC_ALPHA,
     "",
     {15, 180, 125, 215},
     ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER | WS_TABSTOP},
    {"Static", -1, "beta", {15, 220, 35, 228}, SS_LEFT | WS_GROUP},
    {"Edit",
     IDC_BETA,
     "",
     {15, 230, 125, 260},
     ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER | WS_TABSTOP},
    {"Static", -1, "p", {140, 170, 145, 178}, SS_LEFT | WS_GROUP},
    {"Edit",
     IDC_P,
     "",
     {140, 180, 240, 215},
     ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER | WS_TABSTOP},
    {"Static", -1, "Bitl\xe4nge: ", {140, 231, 170, 239}, SS_LEFT | WS_GROUP},
    {"Edit", IDC_BITS, "", {180, 230, 240, 242}, ES_NUMBER | WS_BORDER | WS_TABSTOP},
    {"Button",
     IDC_NEW_KEYPAIR,
     "erzeuge neues Schl\xfcsselpaar",
     {140, 245, 240, 259},
     BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"Static", -1, "a", {255, 170, 260, 178}, SS_LEFT | WS_GROUP},
    {"Edit",
     IDC_A,
     "",
     {255, 180, 365, 215},
     ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER | WS_TABSTOP},
    {"Button",
     IDC_SAVE_PUBLIC_KEY,
     "Public-Key speichern",
     {255, 230, 365, 244},
     BS_PUSHBUTTON | WS_TABSTOP},
    {"Button",
     IDC_SAVE_CIPHERTEXT,
     "Geheimtext speichern",
     {255, 245, 365, 259},
     BS_PUSHBUTTON | WS_TABSTOP},
};

INT_PTR CALLBACK quiet_dialog(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// A hidden copy of the program's own dialog template, made in this process, where dialog units
// can be mapped to pixels.
HWND hidden_template_copy() {
    HMODULE program = LoadLibraryExA(program_path(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = program ? FindResourceA(program, "VORPELK", MAKEINTRESOURCEA(5)) : nullptr;
    if (!found)
        return nullptr;
    DWORD size = SizeofResource(program, found);
    std::vector<char> copy(size);
    memcpy(copy.data(), LockResource(LoadResource(program, found)), size);
    DLGTEMPLATE *header = reinterpret_cast<DLGTEMPLATE *>(copy.data());
    header->style &= ~WS_VISIBLE;
    return CreateDialogIndirectParamA(GetModuleHandleA(nullptr), header, nullptr, quiet_dialog, 0);
}

RECT client_rect_of(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT *>(&r), 2);
    return r;
}

} // namespace

TEST_F(Dialog, ControlsAreTheTemplatesInOrderWithTheirTextsStylesAndPlaces) {
    HWND copy = hidden_template_copy();
    ASSERT_TRUE(copy);
    RECT client, expected_client = {0, 0, 384, 277};
    GetClientRect(program.dialog, &client);
    MapDialogRect(copy, &expected_client);
    EXPECT_TRUE(EqualRect(&client, &expected_client));

    HWND control = GetWindow(program.dialog, GW_CHILD);
    for (const ControlRow &row : CONTROLS) {
        SCOPED_TRACE(row.text);
        ASSERT_TRUE(control);
        char name[64] = {};
        GetClassNameA(control, name, sizeof name);
        EXPECT_STRCASEEQ(name, row.class_name);
        // The classic template holds identifiers in 16 bits: -1 arrives as 0xFFFF.
        EXPECT_EQ(GetDlgCtrlID(control), static_cast<WORD>(row.id));
        if (row.id < 200) {
            EXPECT_EQ(window_caption(control), row.text);
        }
        // An edit control turns its WS_BORDER into the sunken WS_EX_CLIENTEDGE when created.
        LONG expected_style = row.style, expected_ex_style = 0;
        if (strcmp(row.class_name, "Edit") == 0) {
            expected_style &= ~WS_BORDER;
            expected_ex_style = WS_EX_CLIENTEDGE;
        }
        LONG style = GetWindowLongA(control, GWL_STYLE);
        EXPECT_EQ(style & ~(WS_CHILD | WS_VISIBLE), expected_style) << std::hex << style;
        EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
        EXPECT_EQ(GetWindowLongA(control, GWL_EXSTYLE) & ~WS_EX_NOPARENTNOTIFY, expected_ex_style);
        // Position and size are mapped from dialog units each on its own, as the dialog
        // manager does.
        RECT mapped = {row.units.left, row.units.top, row.units.right - row.units.left,
                       row.units.bottom - row.units.top};
        MapDialogRect(copy, &mapped);
        RECT expected = {mapped.left, mapped.top, mapped.left + mapped.right,
                         mapped.top + mapped.bottom};
        RECT actual = client_rect_of(control);
        EXPECT_TRUE(EqualRect(&actual, &expected))
            << actual.left << "," << actual.top << "," << actual.right << "," << actual.bottom
            << " vs " << expected.left << "," << expected.top << "," << expected.right << ","
            << expected.bottom;
        control = GetWindow(control, GW_HWNDNEXT);
    }
    EXPECT_FALSE(control) << "more controls than the template's 21";
    DestroyWindow(copy);
    DWORD_PTR default_id = 0;
    SendMessageTimeoutA(program.dialog, DM_GETDEFID, 0, 0, SMTO_NORMAL, 20000, &default_id);
    EXPECT_EQ(LOWORD(default_id), IDC_NEW_KEYPAIR);
}

// Every way of closing ends the process with exit code 0, also once the numbers hold a key.
TEST(Closing, EveryWayOfClosingEndsTheProgramWithExitCodeZero) {
    enum Way { ESCAPE, SYSTEM_CLOSE, ALT_F4, CLOSE_BOX, CANCEL_COMMAND };
    for (Way way : {ESCAPE, SYSTEM_CLOSE, ALT_F4, CLOSE_BOX, CANCEL_COMMAND}) {
        SCOPED_TRACE(way);
        Program program;
        ASSERT_TRUE(start_program_with(program, ""));
        set_field(program, IDC_BITS, "20");
        press(program, IDC_NEW_KEYPAIR);
        ASSERT_NE(field(program, IDC_P), "");
        switch (way) {
        case ESCAPE:
            focus_control(program, IDC_ALPHA);
            press_key(VK_ESCAPE);
            break;
        case SYSTEM_CLOSE:
            PostMessageA(program.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case ALT_F4:
            focus_control(program, IDC_PLAINTEXT);
            press_key_combination(VK_MENU, VK_F4);
            break;
        case CLOSE_BOX: {
            // The title bar's close box: a click on its hit-test area.
            RECT r;
            GetWindowRect(program.dialog, &r);
            int y = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
            int right = 0, left = 0;
            for (int x = r.right - 1; x > r.left && (!right || left == x + 1); --x) {
                DWORD_PTR hit = 0;
                SendMessageTimeoutA(program.dialog, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_NORMAL,
                                    20000, &hit);
                if (hit == HTCLOSE) {
                    if (!right)
                        right = x;
                    left = x;
                }
            }
            ASSERT_NE(right, 0) << "no close box found";
            int x = (left + right) / 2;
            // Pressed and released over the box, once the dialog is the active window.
            SetForegroundWindow(program.dialog);
            ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == program.dialog; }));
            INPUT move = {}, press = {}, release = {};
            move.type = press.type = release.type = INPUT_MOUSE;
            move.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
            move.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
            move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
            press.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
            release.mi.dwFlags = MOUSEEVENTF_LEFTUP;
            // The X pointer follows with a delay, and the press counts where it really is: move
            // until the position has held for a while.
            int steady = 0;
            ASSERT_TRUE(eventually([&] {
                SendInput(1, &move, sizeof move);
                Sleep(50);
                POINT at;
                GetCursorPos(&at);
                steady = at.x == x && at.y == y ? steady + 1 : 0;
                return steady >= 4;
            }));
            settle(program);
            SendInput(1, &press, sizeof press);
            settle(program);
            SendInput(1, &release, sizeof release);
            break;
        }
        case CANCEL_COMMAND:
            PostMessageA(program.dialog, WM_COMMAND, IDCANCEL, 0);
            break;
        }
        EXPECT_EQ(wait_for_exit(program), 0);
        stop_program(program);
    }
}

// The text after the program name sets the radix of every number shown and read.
TEST(CommandLine, TheTailAfterTheProgramNameSetsTheRadix) {
    const std::string name = std::string("\"") + program_path() + "\"";
    struct Case {
        std::string command_line;
        int radix;
    } cases[] = {
        {name + " 16", 16},        {name + "16", 16},   {name + " 16x", 16},
        {"  " + name + "\t 2", 2}, {name, 10},          {name + " 37", 10},
        {name + " 1", 10},         {name + " abc", 10}, {name + " 36", 36},
    };
    const char *all_digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command_line);
        Program program;
        ASSERT_TRUE(start_program(program, c.command_line));
        set_field(program, IDC_BITS, "20");
        press(program, IDC_NEW_KEYPAIR);
        std::string digits(all_digits, c.radix);
        for (int id : {IDC_P, IDC_ALPHA, IDC_BETA, IDC_A})
            EXPECT_TRUE(only_digits_of(field(program, id), digits.c_str())) << field(program, id);
        std::string p = field(program, IDC_P);
        EXPECT_EQ(bits_in_radix(p, c.radix), 20u) << p;
        if (c.radix == 16) {
            // Upper-case digits are read as well: encrypting shows p's bit length again.
            for (char &ch : p)
                ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
            set_field(program, IDC_P, p);
            set_field(program, IDC_BITS, "");
            set_field(program, IDC_PLAINTEXT, "Hallo");
            press(program, IDC_ENCRYPT);
            EXPECT_EQ(field(program, IDC_BITS), "20");
            set_field(program, IDC_PLAINTEXT, "");
            press(program, IDC_DECRYPT);
            EXPECT_EQ(field(program, IDC_PLAINTEXT), "Hallo");
        }
        PostMessageA(program.dialog, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(wait_for_exit(program), 0);
        stop_program(program);
    }
}
