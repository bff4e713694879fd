// Dialog 100, the prompt for the media disc's drive letter.
#include "framework/media_disc_dialog.h"

#include <cstdio>

#include "framework/report.h"
#include "platform/win32/user.h"

namespace framework {

namespace {

// The dialog procedure takes its data from here, as DialogBoxParam passes 0. There is one
// instance, so only one prompt can be open at a time, and productName must stay valid until it
// closes.
struct Prompt {
    const char* productName;
    char drive;
    DriveEntryCheck accept;
} g_prompt;

void FormatItem(win32::HWND dialog, int id) {
    char format[256], text[1024];
    win32::GetDlgItemText(dialog, id, format, sizeof format);
    // The item's own text is the format and takes the product name. wsprintf writes at most 1024
    // characters, which is why text has that size; the result is then cut to 255.
    win32::wsprintf(text, format, g_prompt.productName);
    text[255] = '\0';
    win32::SetDlgItemText(dialog, id, text);
}

intptr_t MediaDiscDialogProc(win32::HWND dialog, win32::UINT message, win32::WPARAM wParam, win32::LPARAM) {
    switch (message) {
        case win32::WM_INITDIALOG: {
            win32::SetWindowText(dialog, g_prompt.productName);
            FormatItem(dialog, 100);
            FormatItem(dialog, 101);
            char drive[2] = {g_prompt.drive, '\0'};
            win32::SetDlgItemText(dialog, 102, drive);
            // Limits typing to a single character, the drive letter.
            win32::SendDlgItemMessage(dialog, 102, win32::EM_LIMITTEXT, 1, 0);
            return 1;
        }
        case win32::WM_COMMAND:
            if (win32::LOWORD(wParam) == 1) {
                char entry[8];
                win32::GetDlgItemText(dialog, 102, entry, sizeof entry);
                // A refused entry leaves the dialog open for another try.
                if (g_prompt.accept(entry)) win32::EndDialog(dialog, 1);
                return 1;
            }
            if (win32::LOWORD(wParam) == 2) {  // Abort, or Escape
                win32::EndDialog(dialog, 0);
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace

int ShowMediaDiscDialog(const char* productName, char initialDrive, DriveEntryCheck accept) {
    g_prompt = {productName, initialDrive, accept};
    intptr_t result = win32::DialogBoxParam(win32::GetModuleHandle(nullptr), win32::MAKEINTRESOURCE(100),
                                            desktopWindow, MediaDiscDialogProc, 0);
    // DialogBoxParam gives -1 when the dialog cannot be made, and that counts as Abort.
    return result == 1 ? 1 : 0;
}

}  // namespace framework
