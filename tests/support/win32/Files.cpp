// The Windows form of tests/support/Files.h, for the core's tests: Win32 calls on UTF-8 paths.
#include "Files.h"
#include "WideNames.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {

using wintest::utf8;
using wintest::wide;

// Creates missing parent folders first, then truncates or creates the file and writes all the
// bytes in one call; an empty string still leaves an empty file.
bool writeFile(const std::string& path, const std::string& bytes) {
    std::error_code ignored;
    const fs::path parent = fs::path(wide(path)).parent_path();
    // A failed create_directories is ignored, because CreateFileW then fails and reports it.
    if (!parent.empty())
        fs::create_directories(parent, ignored);
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // An empty write is skipped; otherwise a short written count counts as failure.
    const bool ok =
        bytes.empty() ||
        (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size());
    // The handle is closed on both paths, and a failed close fails the write too.
    return CloseHandle(file) && ok;
}

// Reads the whole file in 64 KiB chunks; a missing or unopenable file gives an empty string, the
// same as an empty file. FILE_SHARE_WRITE lets it read files another handle still has open for
// writing.
std::string readFile(const std::string& path) {
    const HANDLE file =
        CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char buffer[1 << 16];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

bool exists(const std::string& path) {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Windows runs no #! scripts: the body is written as it is.
bool writeProgram(const std::string& path, const std::string& body) {
    return writeFile(path, body);
}

// A process that cannot be opened, for example one already gone, counts as ended; the zero-timeout
// wait only tests whether the handle is already signalled.
bool hasEnded(long long pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return true;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// Makes a folder under the user's temp path named after the process id and a tick count, trying up
// to 100 names. If every name fails or the temp path is too long, path_ stays empty.
TempFolder::TempFolder() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        return;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring folder = std::wstring(temp, length) + L"corrigex-test-" +
                                    std::to_wstring(GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(GetTickCount64() % 100000 + attempt);
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            path_ = utf8(folder);
            return;
        }
    }
}

TempFolder::~TempFolder() {
    if (path_.empty())
        return;
    std::error_code ignored;
    // Read-only files refuse DeleteFileW; links are not followed out of the folder.
    for (auto it = fs::recursive_directory_iterator(wide(path_), ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        const DWORD attributes = GetFileAttributesW(it->path().c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            SetFileAttributesW(it->path().c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    fs::remove_all(wide(path_), ignored);
}

std::string Folder::filePath(const std::string& name) const {
    // A name like C:\x or one starting with two backslashes is absolute and returned as it is; any
    // other name is joined under this folder with a backslash.
    const bool absolute =
        (name.size() >= 3 && name[1] == ':' && name[2] == '\\') || name.compare(0, 2, "\\\\") == 0;
    if (absolute)
        return name;
    return path_ + '\\' + name;
}

// Moves the process into a new work subfolder of its own temporary parent and remembers the
// previous current folder; path_ is set only when both creating and entering work succeed.
WorkingFolder::WorkingFolder() {
    wchar_t previous[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, previous);
    // A current path that does not fit in MAX_PATH is not remembered, so the destructor then
    // leaves the current folder as it is.
    previous_ = length > 0 && length < MAX_PATH ? utf8(std::wstring(previous, length)) : "";
    const std::string work = parent_.path() + "\\work";
    if (parent_.isValid() && CreateDirectoryW(wide(work).c_str(), nullptr) &&
        SetCurrentDirectoryW(wide(work).c_str()))
        path_ = work;
}

WorkingFolder::~WorkingFolder() {
    if (!previous_.empty())
        SetCurrentDirectoryW(wide(previous_).c_str());
}

} // namespace testsupport
