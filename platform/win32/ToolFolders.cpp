#include "ToolFolders.h"

#include "Environment.h"
#include "WideText.h"

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

// A folder path the registry holds (REG_SZ, or REG_EXPAND_SZ with %VARIABLES%); empty when
// there is none.
std::wstring registryFolder(const wchar_t* key, const wchar_t* value, REGSAM view) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
        return std::wstring();
    DWORD type = 0;
    DWORD size = 0;
    std::wstring text;
    if (RegQueryValueExW(opened, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
        text.resize(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                             &size) != ERROR_SUCCESS)
            text.clear();
        // The stored text need not end with its null.
        text.resize(std::min(text.find(L'\0'), size / sizeof(wchar_t)));
    }
    RegCloseKey(opened);
    if (type == REG_EXPAND_SZ && !text.empty()) {
        const DWORD length = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
        std::wstring expanded(length, L'\0');
        if (length > 0 &&
            ExpandEnvironmentStringsW(text.c_str(), expanded.data(), length) == length) {
            expanded.resize(length - 1);
            text = expanded;
        }
    }
    return text;
}

std::string withoutTrailingSeparators(std::string folder) {
    // "C:\" keeps its backslash: "C:" would be the drive's current folder.
    while (folder.size() > 3 && folder.back() == '\\')
        folder.pop_back();
    return folder;
}

bool sameFolder(const std::string& a, const std::string& b) {
    const std::wstring x = wide::fromUtf8(a).value_or(std::wstring());
    const std::wstring y = wide::fromUtf8(b).value_or(std::wstring());
    return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide::windowsPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class FolderList {
public:
    // An installation's root and its bin folder, root first: Firebird keeps the tools in the
    // root from 3.0 on, in bin up to 2.5, and InterBase in bin.
    void addRoot(const std::string& root) {
        if (root.empty())
            return;
        const std::string folder = withoutTrailingSeparators(root);
        add(folder);
        add(folder + (folder.back() == '\\' ? "" : "\\") + "bin");
    }
    void addRoot(const std::wstring& root) { addRoot(wide::toUtf8(root)); }
    std::vector<std::string> folders() const { return folders_; }

private:
    void add(const std::string& folder) {
        const bool known =
            std::any_of(folders_.begin(), folders_.end(),
                        [&folder](const std::string& f) { return sameFolder(f, folder); });
        if (!known && isFolder(folder))
            folders_.push_back(folder);
    }
    std::vector<std::string> folders_;
};

} // namespace

// Where the installers record themselves: see tests/windows/README.md.
std::vector<std::string> firebirdToolFolders() {
    const wchar_t* const firebird = L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances";
    const wchar_t* const interBase[] = {L"SOFTWARE\\Borland\\InterBase\\CurrentVersion",
                                        L"SOFTWARE\\InterBase Corp\\InterBase\\CurrentVersion"};
    FolderList list;
    // A 32-bit Firebird on a 64-bit Windows records itself in the 32-bit view.
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
        list.addRoot(registryFolder(firebird, L"DefaultInstance", view));
    list.addRoot(environmentVariable("FIREBIRD").value_or(std::string()));
    for (const wchar_t* key : interBase)
        list.addRoot(registryFolder(key, L"RootDirectory", KEY_WOW64_32KEY));
    return list.folders();
}

} // namespace platform
