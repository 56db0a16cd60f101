#include "OpenDialog.h"

#include "FileSystem.h"
#include "MainWindowParts.h"
#include "Utf16Text.h"

#include <commdlg.h>

#include <vector>

namespace {

// The pattern "*.gdb" without its "*.": what a name typed without one gets.
const std::wstring defaultExtension = utf16(main_window::openDialogPattern).substr(2);

std::wstring filter() {
    std::wstring list = utf16(main_window::openDialogFilterName);
    list += L'\0';
    list += utf16(main_window::openDialogPattern);
    list += L'\0';
    return list; // c_str() adds the second terminating null
}

// A name typed without extension, of no file, takes that of an existing file of that name with
// the default extension in any letter case ("EMPRESA" finds "EMPRESA.GDB"), else the default one.
std::wstring withExtension(const std::wstring& path, size_t nameOffset) {
    if (path.find(L'.', nameOffset) != std::wstring::npos || platform::fileExists(utf8(path)))
        return path;
    const std::wstring candidate = path + L'.' + defaultExtension;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(candidate.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return candidate;
    FindClose(search);
    const std::wstring foundName = found.cFileName;
    const size_t dot = foundName.rfind(L'.');
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || dot == std::wstring::npos)
        return candidate;
    return path + foundName.substr(dot);
}

} // namespace

std::optional<std::wstring> OpenDialog::execute(HWND owner) {
    std::vector<wchar_t> file(32768, L'\0');
    fileName_.copy(file.data(), file.size() - 1);
    const std::wstring filterList = filter();

    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filterList.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder_.empty() ? nullptr : folder_.c_str();
    // No lpstrDefExt: Windows would add it without looking at the letter case on disk.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;

    const std::string before = platform::currentFolder();
    const bool confirmed = GetOpenFileNameW(&dialog);
    if (!confirmed) {
        // Where the dialog follows the operator's browsing in the current folder.
        if (const std::string after = platform::currentFolder(); after != before)
            folder_ = utf16(after);
        return std::nullopt;
    }
    const std::wstring path = withExtension(file.data(), dialog.nFileOffset);
    folder_ = path.substr(0, dialog.nFileOffset);
    fileName_ = path.substr(dialog.nFileOffset);
    return path;
}
