#pragma once

#include "FileSystem.h"
#include "SystemError.h"

#include <cstddef>
#include <string>
#include <sys/stat.h>

// What the POSIX file calls share about open descriptors.
namespace platform::posix {

SystemError lastError();

// Writes all of it, however the system splits the writes.
bool writeAll(int fd, const char* data, std::size_t size);

FileIdentity identityOfStat(const struct stat& st);

// One rename that never replaces a file at `to`; where the file system cannot say so, a hard
// link, which cannot replace either, then the old name removed.
SystemError renameNoReplace(const std::string& from, const std::string& to);

// A new file at `to` (never over one there) with the bytes `in` holds from its start and the
// permissions `mode`, on the disk before it returns; no part of it stays on failure.
SystemError copyIntoNewFile(int in, mode_t mode, const std::string& to);

// Reads through a close-on-exec pipe whether execve succeeded in the child: 0, or its errno.
int execErrorFrom(int readEnd);

} // namespace platform::posix
