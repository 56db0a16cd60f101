/*
 * Wraps a file handle opened for reading only, shared so that other processes may still write,
 * rename or delete the file. readAt passes its position with each read, and size asks the handle
 * for the current length.
 */
#include "ReadOnlyFile.h"

#include "LastError.h"
#include "WideText.h"

#include <windows.h>

namespace platform {

namespace {

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::open(const std::string& path, SystemError* error) {
    const std::wstring name = wide::windowsPath(path);
    // An empty name, which is what a path that is not UTF-8 becomes, is not passed to CreateFileW
    // and is reported as ERROR_INVALID_NAME.
    const HANDLE file = name.empty()
                            ? INVALID_HANDLE_VALUE
                            : CreateFileW(name.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error)
            *error = name.empty() ? SystemError{ERROR_INVALID_NAME} : lastError();
        return nullptr;
    }
    return std::unique_ptr<ReadOnlyFile>(new ReadOnlyFile(reinterpret_cast<std::intptr_t>(file)));
}

ReadOnlyFile::~ReadOnlyFile() {
    CloseHandle(handleOf(handle_));
}

std::int64_t ReadOnlyFile::readAt(std::uint64_t offset, void* buffer, std::size_t count,
                                  SystemError* error) const {
    char* to = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // Each read carries its own offset in the OVERLAPPED structure, split into low and high 32
        // bits.
        const std::uint64_t at = offset + done;
        OVERLAPPED overlapped{};
        overlapped.Offset = static_cast<DWORD>(at & 0xffffffffu);
        overlapped.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t left = count - done;
        // Chunks are capped at 0x40000000 bytes so that the count fits a DWORD; 3 GiB, for
        // example, takes three reads.
        const DWORD wanted = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD read = 0;
        if (!ReadFile(handleOf(handle_), to + done, wanted, &read, &overlapped)) {
            // Reaching the end is not an error: the bytes read so far are returned, and a count
            // shorter than asked means the file ended.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            if (error)
                *error = lastError();
            return -1;
        }
        if (read == 0)
            break;
        done += read;
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t ReadOnlyFile::size(SystemError* error) const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(handle_), &size)) {
        if (error)
            *error = lastError();
        return -1;
    }
    return size.QuadPart;
}

} // namespace platform
