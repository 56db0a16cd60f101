#include "FileSystem.h"

#include "LastError.h"
#include "UniqueHandle.h"
#include "WideText.h"

#include <windows.h>

#include <algorithm>

#include <winioctl.h>

namespace platform {

using wide::windowsPath;

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What the path leads to, links followed, opened only to ask about it; a folder too.
HANDLE openToQuery(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<BY_HANDLE_FILE_INFORMATION> informationOf(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    const UniqueHandle file(openToQuery(windowsPath(path)));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.isValid() || !GetFileInformationByHandle(file.get(), &information))
        return std::nullopt;
    return information;
}

std::uint64_t combined(DWORD high, DWORD low) {
    return static_cast<std::uint64_t>(high) << 32 | low;
}

bool isLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The link itself goes; a link to a folder is removed as a folder is.
bool removeLink(const std::wstring& path, DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str())
                                                   : DeleteFileW(path.c_str());
}

// ReadFile and WriteFile take a DWORD count: larger transfers go in pieces of this size at most.
DWORD chunkOf(std::size_t left) {
    constexpr DWORD largest = 1u << 30;
    return left > largest ? largest : static_cast<DWORD>(left);
}

bool writeAll(HANDLE file, const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, chunkOf(left), &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// A copy of ours that must not stay; a read-only attribute copied from the source must not
// keep it.
void removeCopy(const std::wstring& path) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
}

SystemError flushToDisk(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    // FlushFileBuffers needs a handle that may write, which a read-only file refuses.
    if (readOnly)
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    const SystemError error =
        file.isValid() && FlushFileBuffers(file.get()) ? SystemError{} : lastError();
    file.reset();
    if (readOnly)
        SetFileAttributesW(path.c_str(), attributes);
    return error;
}

// Across volumes: the copy is complete and on the disk before the source goes; whatever fails,
// the source stays and no part of a copy is left behind.
SystemError copyThenDelete(const std::wstring& from, const std::wstring& to) {
    if (!CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, nullptr,
                     COPY_FILE_FAIL_IF_EXISTS)) {
        const SystemError error = lastError();
        if (error.code != ERROR_FILE_EXISTS && error.code != ERROR_ALREADY_EXISTS)
            removeCopy(to);
        return error;
    }
    if (const SystemError error = flushToDisk(to)) {
        removeCopy(to);
        return error;
    }
    if (!DeleteFileW(from.c_str())) {
        const SystemError error = lastError();
        removeCopy(to);
        return error;
    }
    return {};
}

} // namespace

bool fileExists(const std::string& path) {
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(windowsPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool deleteFile(const std::string& path) {
    return !path.empty() && DeleteFileW(windowsPath(path).c_str());
}

SystemError moveFileNoReplace(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty())
        return {ERROR_FILE_NOT_FOUND};
    const std::wstring source = windowsPath(from);
    const std::wstring target = windowsPath(to);
    const DWORD attributes = GetFileAttributesW(source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastError();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return {ERROR_DIRECTORY};
    // Windows renames a file onto its own name, or another spelling of it, and reports success.
    if (isSameFile(from, to))
        return {ERROR_ALREADY_EXISTS};
    // Write-through: the move is on the disk when the call returns.
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return {};
    const SystemError error = lastError();
    if (error.code != ERROR_NOT_SAME_DEVICE)
        return error;
    return copyThenDelete(source, target);
}

bool isSameFile(const std::string& a, const std::string& b) {
    const auto first = informationOf(a);
    const auto second = informationOf(b);
    return first && second && first->dwVolumeSerialNumber == second->dwVolumeSerialNumber &&
           first->nFileIndexHigh == second->nFileIndexHigh &&
           first->nFileIndexLow == second->nFileIndexLow;
}

namespace {

std::wstring fullPathOf(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return path;
    full.resize(length);
    return full;
}

} // namespace

bool samePathText(const std::string& a, const std::string& b) {
    const std::optional<std::wstring> first = wide::fromUtf8(a);
    const std::optional<std::wstring> second = wide::fromUtf8(b);
    if (!first || !second || first->empty() || second->empty())
        return a == b;
    const std::wstring x = fullPathOf(*first);
    const std::wstring y = fullPathOf(*second);
    return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

bool isExecutableFile(const std::string& path) {
    return fileExists(path);
}

std::string currentFolder() {
    for (;;) {
        const DWORD size = GetCurrentDirectoryW(0, nullptr);
        if (size == 0)
            return std::string();
        std::wstring folder(size, L'\0');
        const DWORD length = GetCurrentDirectoryW(size, folder.data());
        if (length == 0)
            return std::string();
        if (length < size) // else it changed in between, to a longer one
            return wide::toUtf8(folder.data(), length);
    }
}

bool setCurrentFolder(const std::string& path) {
    const std::optional<std::wstring> folder = wide::fromUtf8(path);
    return folder && !folder->empty() && SetCurrentDirectoryW(folder->c_str());
}

namespace {

// Where the root of "\\server\share" ends, the server's name beginning at `at`.
std::size_t shareRootEnd(const std::string& path, std::size_t at) {
    const std::size_t server = path.find('\\', at);
    const std::size_t share = server == std::string::npos ? server : path.find('\\', server + 1);
    return share == std::string::npos ? path.size() : share;
}

// How much of the path is its root, which has no parent: "C:\", "\\server\share",
// "\\?\C:\", "\\?\UNC\server\share", "\" or "C:"; 0 for a relative path.
std::size_t rootLength(const std::string& path) {
    std::size_t at = 0;
    if (path.compare(0, 4, "\\\\?\\") == 0 || path.compare(0, 4, "\\\\.\\") == 0) {
        if (path.compare(4, 4, "UNC\\") == 0)
            return shareRootEnd(path, 8);
        at = 4;
    } else if (path.compare(0, 2, "\\\\") == 0) {
        return shareRootEnd(path, 2);
    }
    if (path.size() >= at + 2 && path[at + 1] == ':')
        return at + (path.size() >= at + 3 && path[at + 2] == '\\' ? 3 : 2);
    return path.size() > at && path[at] == '\\' ? at + 1 : at;
}

bool isAbsolute(const std::string& path) {
    const bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive || path.compare(0, 2, "\\\\") == 0;
}

} // namespace

std::string parentFolder(const std::string& folder) {
    const std::size_t root = rootLength(folder);
    std::string path = folder;
    while (path.size() > root && path.back() == '\\')
        path.pop_back();
    const std::size_t last = path.rfind('\\');
    if (last == std::string::npos || last < root)
        return root > 0 ? path.substr(0, root) : folder;
    return path.substr(0, last);
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
    if (isAbsolute(name))
        return name;
    if (folder.empty() || folder.back() == '\\')
        return folder + name;
    return folder + '\\' + name;
}

SystemError writeNewFileInPieces(const std::string& path,
                                 const std::function<const std::string*()>& nextPiece) {
    const std::wstring file = windowsPath(path);
    if (file.empty())
        return {ERROR_PATH_NOT_FOUND};
    UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.isValid())
        return lastError();
    SystemError error;
    while (const std::string* piece = nextPiece()) {
        if (!writeAll(handle.get(), *piece)) {
            error = lastError();
            break;
        }
    }
    if (!error && !FlushFileBuffers(handle.get()))
        error = lastError();
    if (!CloseHandle(handle.release()) && !error)
        error = lastError();
    if (error)
        DeleteFileW(file.c_str());
    return error;
}

SystemError writeLines(const std::string& path, const std::vector<std::string>& lines) {
    const std::wstring file = windowsPath(path);
    if (file.empty())
        return {ERROR_PATH_NOT_FOUND};
    // A link in the file's place goes, and only the new file is written: CREATE_NEW fails if
    // something took the place meanwhile, and FILE_FLAG_OPEN_REPARSE_POINT never follows a link.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    const bool linkRemoved = isLink(attributes);
    // Windows refuses to write a read-only file; wine run by root would write it all the same.
    if (!linkRemoved && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY))
        return {ERROR_ACCESS_DENIED};
    if (linkRemoved && !removeLink(file, attributes))
        return lastError();
    UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    linkRemoved ? CREATE_NEW : OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.isValid())
        return lastError();
    // OPEN_ALWAYS and then emptied: CREATE_ALWAYS would refuse a hidden file.
    if (!SetEndOfFile(handle.get()))
        return lastError();
    for (const std::string& line : lines) {
        if (!writeAll(handle.get(), line))
            return lastError();
    }
    if (!CloseHandle(handle.release()))
        return lastError();
    return {};
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    const auto information = informationOf(path);
    if (!information)
        return std::nullopt;
    FileIdentity identity;
    identity.device = information->dwVolumeSerialNumber;
    identity.file = combined(information->nFileIndexHigh, information->nFileIndexLow);
    identity.size = combined(information->nFileSizeHigh, information->nFileSizeLow);
    identity.modified = static_cast<std::int64_t>(combined(
        information->ftLastWriteTime.dwHighDateTime, information->ftLastWriteTime.dwLowDateTime));
    return identity;
}

bool isInUse(const std::string& path) {
    if (path.empty())
        return false;
    // Share mode 0 is refused while anyone else has the file open; Windows never waits here.
    const UniqueHandle file(CreateFileW(windowsPath(path).c_str(), GENERIC_READ, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return !file.isValid() && GetLastError() == ERROR_SHARING_VIOLATION;
}

std::optional<std::string> readStart(const std::string& path, std::size_t count) {
    if (path.empty())
        return std::nullopt;
    // Shared every way, so that a database an engine has open can still be read.
    const UniqueHandle file(CreateFileW(windowsPath(path).c_str(), GENERIC_READ, shareAll, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isValid())
        return std::nullopt;
    // The buffer grows with what is read: `count` may be far more than the file holds.
    constexpr std::size_t piece = 1 << 16;
    std::string bytes;
    std::size_t done = 0;
    while (done < count) {
        bytes.resize(done + std::min(piece, count - done));
        DWORD read = 0;
        if (!ReadFile(file.get(), bytes.data() + done, chunkOf(bytes.size() - done), &read,
                      nullptr) ||
            read == 0)
            break;
        done += read;
    }
    bytes.resize(done);
    return bytes;
}

namespace {

// A reparse point's own data, as Windows documents it for symbolic links and junctions.
struct LinkData {
    ULONG tag;
    USHORT dataLength;
    USHORT reserved;
    USHORT substituteNameOffset;
    USHORT substituteNameLength;
    USHORT printNameOffset;
    USHORT printNameLength;
};

std::wstring withoutPrefix(std::wstring path) {
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\??\\") == 0)
        return path.substr(4);
    return path;
}

std::optional<std::string> finalPathOf(const std::wstring& path) {
    const UniqueHandle file(openToQuery(path));
    if (!file.isValid())
        return std::nullopt;
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::nullopt;
        if (length < final.size()) {
            final.resize(length);
            return wide::toUtf8(withoutPrefix(final));
        }
        final.resize(length);
    }
}

// The target a link names, whether or not anything is there.
std::optional<std::string> linkText(const std::wstring& path) {
    const UniqueHandle link(
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    std::vector<BYTE> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    if (!link.isValid() ||
        !DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &size, nullptr))
        return std::nullopt;
    const auto* data = reinterpret_cast<const LinkData*>(buffer.data());
    std::size_t names = sizeof(LinkData);
    if (data->tag == IO_REPARSE_TAG_SYMLINK)
        names += sizeof(ULONG); // the symbolic link's flags
    else if (data->tag != IO_REPARSE_TAG_MOUNT_POINT)
        return std::nullopt;
    const bool printed = data->printNameLength > 0;
    const std::size_t offset =
        names + (printed ? data->printNameOffset : data->substituteNameOffset);
    const std::size_t length = printed ? data->printNameLength : data->substituteNameLength;
    if (offset + length > size)
        return std::nullopt;
    const auto* text = reinterpret_cast<const wchar_t*>(buffer.data() + offset);
    return wide::toUtf8(withoutPrefix(std::wstring(text, length / sizeof(wchar_t))));
}

// Only symbolic links and junctions lead elsewhere; a file of OneDrive or of deduplication is a
// reparse point of another kind, and is itself.
bool isSymbolicLinkOrJunction(const std::wstring& path) {
    if (!isLink(GetFileAttributesW(path.c_str())))
        return false;
    const UniqueHandle file(
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!file.isValid() ||
        !GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag))
        return true; // cannot tell: taken for a link, never followed
    return tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

} // namespace

std::optional<std::string> linkTarget(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    const std::wstring file = windowsPath(path);
    if (!isSymbolicLinkOrJunction(file))
        return std::nullopt;
    if (std::optional<std::string> resolved = finalPathOf(file))
        return resolved;
    if (std::optional<std::string> text = linkText(file))
        return text;
    return path; // a reparse point of another kind, leading nowhere that can be named
}

} // namespace platform
