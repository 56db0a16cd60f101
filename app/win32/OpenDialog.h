#pragma once

#include <windows.h>

#include <optional>
#include <string>

// The picker of the database file: Windows' open dialog, showing the InterBase files, opening
// where the operator last was with the last chosen name offered again.
class OpenDialog {
public:
    // Where the picker opens until the operator has used it.
    void setInitialFolder(const std::wstring& folder) { folder_ = folder; }

    // The full path of the file the operator confirmed; none when cancelled. The dialog may
    // change the current folder: the caller sets it back.
    std::optional<std::wstring> execute(HWND owner);

private:
    std::wstring folder_;
    std::wstring fileName_;
};
