/*
 * Shows the login dialog from the program's resources. askForLogin passes a Login on its own stack
 * through lParam; WM_INITDIALOG keeps the pointer in DWLP_USER, fills in every text and the known
 * user, and puts the focus. OK copies both edits back, as UTF-8, into the caller's strings and
 * ends the dialog; Cancel ends it leaving them as they were.
 */
#include "LoginDialog.h"

#include "LoginDialogTexts.h"
#include "ResourceIds.h"
#include "Utf16Text.h"

namespace {

struct Login {
    std::string reason;
    // The caller's strings, written only on OK; the Login outlives the modal dialog because
    // DialogBoxParamW returns only when it ends.
    std::string* user;
    std::string* password;
};

std::wstring itemText(HWND dialog, int item) {
    return windowText(GetDlgItem(dialog, item));
}

INT_PTR CALLBACK loginProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto* login = reinterpret_cast<const Login*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetWindowTextW(dialog, utf16(login_dialog::title).c_str());
        SetDlgItemTextW(dialog, loginReasonId, utf16(login->reason).c_str());
        SetDlgItemTextW(dialog, loginUserLabelId, utf16(login_dialog::userLabel).c_str());
        SetDlgItemTextW(dialog, loginPasswordLabelId, utf16(login_dialog::passwordLabel).c_str());
        SetDlgItemTextW(dialog, IDOK, utf16(login_dialog::ok).c_str());
        SetDlgItemTextW(dialog, IDCANCEL, utf16(login_dialog::cancel).c_str());
        SetDlgItemTextW(dialog, loginUserId, utf16(*login->user).c_str());
        // With a user already known, the operator goes straight to the password.
        SetFocus(GetDlgItem(dialog, login->user->empty() ? loginUserId : loginPasswordId));
        return FALSE; // the focus is set
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* login = reinterpret_cast<Login*>(GetWindowLongPtrW(dialog, DWLP_USER));
            *login->user = utf8(itemText(dialog, loginUserId));
            *login->password = utf8(itemText(dialog, loginPasswordId));
            // Empties the password edit before the dialog closes.
            SetDlgItemTextW(dialog, loginPasswordId, L"");
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        // IDCANCEL also comes from Esc and the close box.
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

bool askForLogin(HWND owner, const std::string& reason, std::string* user, std::string* password) {
    Login login{reason, user, password};
    // A dialog that cannot be shown returns -1, which reads as giving up.
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(loginDialogId), owner,
                           loginProcedure, reinterpret_cast<LPARAM>(&login)) == IDOK;
}
