#pragma once

#include "SystemError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A file opened for reading only, read at given offsets. Nothing in it can write: no call
// takes a write access, so a database read through it is never altered. Other programs keep
// their full access to the file meanwhile (Windows: it is shared for read, write and delete).
class ReadOnlyFile {
public:
    // None when the file cannot be opened; the reason goes to *error.
    static std::unique_ptr<ReadOnlyFile> open(const std::string& path,
                                              SystemError* error = nullptr);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Reads up to `count` bytes at `offset`; fewer only at the end of the file. Returns the
    // bytes read, or -1 with *error set.
    std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t count,
                        SystemError* error = nullptr) const;

    // The size now, or -1 with *error set.
    std::int64_t size(SystemError* error = nullptr) const;

private:
    explicit ReadOnlyFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

} // namespace platform
