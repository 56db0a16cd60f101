#pragma once

#include "FileSystem.h"
#include "SystemError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// A file held open so that no database engine can attach it while it is moved, removed, copied
// or finished (POSIX: the locks every Firebird engine, 2.5 to 5, tests before it attaches, see
// posix/EngineLocks.h; Windows: an open that shares nothing), opened without following a link at
// its path.
class HeldFile {
public:
    // What the file is held for: Windows asks for the rights up front.
    enum class Use {
        Read,         // read or copied
        MoveOrRemove, // also renamed or removed
        Finish,       // also flushed and given an owner and permissions
    };

    // None when it cannot be held: ErrorKind::InUse when another program has it, Link for a
    // symbolic link (Windows: a symbolic link or junction) at the path.
    static std::unique_ptr<HeldFile> hold(const std::string& path, Use use, SystemError* error);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    const std::string& path() const { return path_; }
    FileIdentity identity() const;
    std::optional<std::string> readStart(std::size_t count) const;

    // Renamed, never over a file already at `to`; the path() becomes `to`. Once renamed, the
    // folders' entries are asked onto the disk, and the move stands whatever that answers.
    SystemError moveNoReplace(const std::string& to);
    // Removed from its folder, and the folder's entry on the disk; nothing else may be done with
    // it afterwards.
    SystemError remove();
    // Its data and its entry on the disk.
    SystemError flush();
    // A new file at `to` with the same bytes, on the disk; no part of it stays on failure.
    SystemError copyInto(const std::string& to) const;
    // Takes the owner, group and permissions of the file at `from` (Windows: its DACL and its
    // read-only, hidden and system attributes; the owner stays whoever made this file).
    SystemError takeOwnerAndPermissionsOf(const std::string& from);

private:
    HeldFile(std::string path, std::intptr_t handle);
    std::string path_;
    std::intptr_t handle_;
    // POSIX: the engines' lock manager files of the database, locked with the file itself.
    struct EngineLocks;
    std::unique_ptr<EngineLocks> engineLocks_;
};

// The entry of the file at the path, in its folder, on the disk (Windows: as far as the system
// lets a program ask it; NTFS keeps its folders in its journal).
SystemError flushFolderOf(const std::string& path);
// After a move: the entries of both folders, asked for and not waited on for an answer.
void flushFoldersOf(const std::string& from, const std::string& to);

// Bytes free for this user on the volume that holds the folder; none when it cannot be asked.
std::optional<std::uint64_t> freeSpaceIn(const std::string& folder);

// A new file can be made in the folder (one is made and removed to find out).
bool canCreateFilesIn(const std::string& folder);

} // namespace platform
