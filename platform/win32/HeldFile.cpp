#include "HeldFile.h"

#include "LastError.h"
#include "UniqueHandle.h"
#include "WideText.h"

#include <windows.h>

#include <random>
#include <vector>

namespace platform {

using wide::windowsPath;

namespace {

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

DWORD accessFor(HeldFile::Use use) {
    switch (use) {
    case HeldFile::Use::Read:
        return GENERIC_READ;
    case HeldFile::Use::MoveOrRemove:
        return GENERIC_READ | DELETE;
    case HeldFile::Use::Finish:
        break;
    }
    return GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | FILE_WRITE_ATTRIBUTES;
}

bool isLinkTag(DWORD tag) {
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// Nobody may read or write the file meanwhile, which is what an engine's attach needs; sharing
// delete lets this program move or remove it by its path while holding it.
HANDLE openHeld(const std::wstring& path, DWORD access, DWORD flags) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

bool readAt(HANDLE file, std::uint64_t offset, char* buffer, DWORD size, DWORD* read) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    *read = 0;
    if (ReadFile(file, buffer, size, read, &at))
        return true;
    return GetLastError() == ERROR_HANDLE_EOF;
}

std::wstring folderOf(const std::wstring& path) {
    const std::size_t last = path.find_last_of(L'\\');
    return last == std::wstring::npos ? std::wstring(L".") : path.substr(0, last + 1);
}

} // namespace

// Windows keeps engines out through the handle's sharing alone.
struct HeldFile::EngineLocks {};

HeldFile::HeldFile(std::string path, std::intptr_t handle)
    : path_(std::move(path)), handle_(handle) {}

std::unique_ptr<HeldFile> HeldFile::hold(const std::string& path, Use use, SystemError* error) {
    *error = {};
    const std::wstring file = windowsPath(path);
    if (file.empty()) {
        *error = {ERROR_FILE_NOT_FOUND};
        return nullptr;
    }
    UniqueHandle handle(openHeld(file, accessFor(use), FILE_FLAG_OPEN_REPARSE_POINT));
    if (!handle.isValid()) {
        *error = lastError();
        return nullptr;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
        *error = lastError();
        return nullptr;
    }
    if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        *error = {ERROR_DIRECTORY};
        return nullptr;
    }
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (isLinkTag(tag.ReparseTag)) {
            *error = {ERROR_CANT_RESOLVE_FILENAME};
            return nullptr;
        }
        // A file of OneDrive or of deduplication: its own data, through its driver.
        handle.reset();
        handle.reset(openHeld(file, accessFor(use), 0));
        if (!handle.isValid()) {
            *error = lastError();
            return nullptr;
        }
    }
    return std::unique_ptr<HeldFile>(
        new HeldFile(path, reinterpret_cast<std::intptr_t>(handle.release())));
}

HeldFile::~HeldFile() {
    if (handle_ != -1)
        CloseHandle(handleOf(handle_));
}

FileIdentity HeldFile::identity() const {
    BY_HANDLE_FILE_INFORMATION information{};
    GetFileInformationByHandle(handleOf(handle_), &information);
    FileIdentity identity;
    identity.device = information.dwVolumeSerialNumber;
    identity.file =
        static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    identity.size =
        static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    identity.modified = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32 |
        information.ftLastWriteTime.dwLowDateTime);
    return identity;
}

std::optional<std::string> HeldFile::readStart(std::size_t count) const {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const std::size_t left = count - done;
        DWORD read = 0;
        if (!readAt(handleOf(handle_), done, bytes.data() + done,
                    static_cast<DWORD>(left > (1u << 20) ? (1u << 20) : left), &read))
            return std::nullopt;
        if (read == 0)
            break;
        done += read;
    }
    bytes.resize(done);
    return bytes;
}

SystemError HeldFile::moveNoReplace(const std::string& to) {
    const std::wstring target = windowsPath(to);
    if (target.empty())
        return {ERROR_PATH_NOT_FOUND};
    // Write-through: the move is on the disk when the call returns.
    if (!MoveFileExW(windowsPath(path_).c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return lastError();
    flushFoldersOf(path_, to);
    path_ = to;
    return {};
}

SystemError HeldFile::remove() {
    if (!DeleteFileW(windowsPath(path_).c_str()))
        return lastError();
    // The file goes once no handle is left on it: this one is the last.
    CloseHandle(handleOf(handle_));
    handle_ = -1;
    return flushFolderOf(path_);
}

SystemError HeldFile::flush() {
    if (!FlushFileBuffers(handleOf(handle_)))
        return lastError();
    return flushFolderOf(path_);
}

SystemError HeldFile::copyInto(const std::string& to) const {
    const std::wstring target = windowsPath(to);
    UniqueHandle out(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.isValid())
        return lastError();
    SystemError error;
    std::vector<char> buffer(1 << 20);
    for (std::uint64_t at = 0;;) {
        DWORD read = 0;
        if (!readAt(handleOf(handle_), at, buffer.data(), static_cast<DWORD>(buffer.size()),
                    &read)) {
            error = lastError();
            break;
        }
        if (read == 0)
            break;
        DWORD written = 0;
        if (!WriteFile(out.get(), buffer.data(), read, &written, nullptr) || written != read) {
            error =
                written != read && !GetLastError() ? SystemError{ERROR_WRITE_FAULT} : lastError();
            break;
        }
        at += read;
    }
    if (!error && !FlushFileBuffers(out.get()))
        error = lastError();
    if (!CloseHandle(out.release()) && !error)
        error = lastError();
    if (error) {
        DeleteFileW(target.c_str());
        return error;
    }
    flushFolderOf(to);
    return {};
}

// The DACL as it is, its entries and whether it is protected from its folder's; the restored
// file is beside the original, so what is marked inherited holds for it too. It is set as given
// (SetNamedSecurityInfoW would work out the inherited part again, and under wine 8 it left the
// file as it was). The owner stays the one who made the file: Windows lets a program give a file
// only its own user as owner, unless it holds the restore privilege an operator's program does
// not have; what programs may open the file is decided by the DACL.
SystemError HeldFile::takeOwnerAndPermissionsOf(const std::string& from) {
    const std::wstring source = windowsPath(from);
    const DWORD sourceAttributes = GetFileAttributesW(source.c_str());
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES)
        return lastError();
    DWORD size = 0;
    GetFileSecurityW(source.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0)
        return lastError();
    std::vector<BYTE> descriptor(size);
    if (!GetFileSecurityW(source.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size,
                          &size))
        return lastError();
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted);
    // No DACL at all: a volume without permissions (FAT), where there is nothing to give.
    if (present && dacl &&
        !SetKernelObjectSecurity(handleOf(handle_), DACL_SECURITY_INFORMATION, descriptor.data()))
        return lastError();

    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(handleOf(handle_), FileBasicInfo, &basic, sizeof basic))
        return lastError();
    constexpr DWORD carried =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    constexpr DWORD settable = carried | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY |
                               FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes =
        (basic.FileAttributes & settable & ~carried) | (sourceAttributes & carried);
    FILE_BASIC_INFO changed{}; // times of 0 stay as they are
    changed.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(handleOf(handle_), FileBasicInfo, &changed, sizeof changed))
        return lastError();
    return {};
}

SystemError flushFolderOf(const std::string& path) {
    const std::wstring folder = folderOf(windowsPath(path));
    const UniqueHandle handle(CreateFileW(
        folder.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Windows may refuse a folder handle for this; NTFS journals the folder's change anyway.
    if (handle.isValid())
        FlushFileBuffers(handle.get());
    return {};
}

void flushFoldersOf(const std::string& from, const std::string& to) {
    flushFolderOf(to);
    if (folderOf(windowsPath(from)) != folderOf(windowsPath(to)))
        flushFolderOf(from);
}

std::optional<std::uint64_t> freeSpaceIn(const std::string& folder) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(windowsPath(folder).c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
}

bool canCreateFilesIn(const std::string& folder) {
    std::random_device random;
    const std::string probe =
        pathInFolder(folder, ".CorrigexBase-" + std::to_string(GetCurrentProcessId()) + '-' +
                                 std::to_string(random()));
    const UniqueHandle file(
        CreateFileW(windowsPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return file.isValid();
}

} // namespace platform
