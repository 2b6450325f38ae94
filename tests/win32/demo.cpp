// A scripted round in the real dialog, for a screen without a user: key pair, encryption,
// decryption and both saves, with a screenshot of the dialog after each step. It drives the
// vorpelk.exe it is given, so that a packaged copy can be tried as well as the built one.
#include "app/ids.h"
#include "tests/win32/e2e/driver.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string folder;

// Saves the screen area of window as a 24-bit BMP file in the demo folder.
bool screenshot(HWND window, const char *name) {
    RECT r;
    GetWindowRect(window, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);

    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    int row = ((width * 3 + 3) / 4) * 4;
    std::vector<char> pixels(static_cast<size_t>(row) * height);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO *>(&header),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file_header = {};
    file_header.bfType = 0x4D42;
    file_header.bfOffBits = sizeof file_header + sizeof header;
    file_header.bfSize = file_header.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE *file = fopen((folder + "\\" + name + ".bmp").c_str(), "wb");
    if (!file)
        return false;
    fwrite(&file_header, sizeof file_header, 1, file);
    fwrite(&header, sizeof header, 1, file);
    fwrite(pixels.data(), 1, pixels.size(), file);
    fclose(file);
    printf("  picture: %s.png\n", name);
    return true;
}

// Saves through the save dialog that button opens, with the file name typed into it.
bool save_through_dialog(const Program &program, int button, const char *name,
                         const char *picture) {
    press_async(program, button);
    HWND save = wait_for_box(program, "Save As");
    if (!save)
        return false;
    std::string path = folder + "\\" + name;
    set_field(Program{program.process, save, 0}, 0x47C, path);
    Sleep(300);
    screenshot(save, picture);
    PostMessageA(GetDlgItem(save, IDOK), BM_CLICK, 0, 0);
    // An earlier demo's file is replaced: answer the overwrite question.
    DWORD start = GetTickCount();
    while (IsWindow(save) && IsWindowVisible(save) && GetTickCount() - start < 20000) {
        for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == program.process.dwProcessId && w != save && w != program.dialog &&
                IsWindowVisible(w) && GetDlgItem(w, IDYES))
                PostMessageA(GetDlgItem(w, IDYES), BM_CLICK, 0, 0);
        }
        Sleep(50);
    }
    settle(program);
    printf("  saved: %s (%s)\n", path.c_str(), file_exists(path) ? "written" : "missing");
    return file_exists(path);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: vorpelk_demo PROGRAM FOLDER [RADIX]\n");
        return 2;
    }
    set_program_path(argv[1]);
    folder = argv[2];
    std::string radix = argc > 3 ? argv[3] : "";
    CreateDirectoryA(folder.c_str(), nullptr);

    Program program;
    if (!start_program_with(program, radix)) {
        fprintf(stderr, "%s did not show its dialog\n", program_path());
        return 1;
    }
    bool ok = true;
    printf("1. A new 200-bit key pair\n");
    set_field(program, IDC_BITS, "200");
    press(program, IDC_NEW_KEYPAIR);
    printf("  p = %s\n", field(program, IDC_P).c_str());
    ok = screenshot(program.dialog, "1-key-pair") && ok;

    printf("2. Encrypting a short German text\n");
    const std::string plaintext = "Sch\xf6ne Gr\xfc\xdf"
                                  "e aus M\xfcnchen!\r\nBis bald.";
    set_field(program, IDC_PLAINTEXT, plaintext);
    press(program, IDC_ENCRYPT);
    std::string ciphertext = field(program, IDC_CIPHERTEXT);
    printf("  ciphertext: %zu characters\n", ciphertext.size());
    ok = screenshot(program.dialog, "2-encrypted") && ok;

    printf("3. Decrypting it again into an emptied plaintext field\n");
    set_field(program, IDC_PLAINTEXT, "");
    press(program, IDC_DECRYPT);
    bool same = field(program, IDC_PLAINTEXT) == plaintext;
    printf("  plaintext: %zu characters, %s\n", field(program, IDC_PLAINTEXT).size(),
           same ? "the text encrypted in step 2" : "NOT the text encrypted in step 2");
    ok = same && ok;
    ok = screenshot(program.dialog, "3-decrypted") && ok;

    printf("4. Saving the public key\n");
    ok = save_through_dialog(program, IDC_SAVE_PUBLIC_KEY, "public_key.pk", "4-save-public-key") &&
         ok;
    printf("5. Saving the ciphertext\n");
    ok = save_through_dialog(program, IDC_SAVE_CIPHERTEXT, "geheim.txt", "5-save-ciphertext") && ok;

    PostMessageA(program.dialog, WM_COMMAND, IDCANCEL, 0);
    long code = wait_for_exit(program);
    stop_program(program);
    printf("6. Closed the dialog: exit code %ld\n", code);
    return ok && code == 0 ? 0 : 1;
}
