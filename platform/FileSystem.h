#pragma once

#include "SystemError.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The file and folder calls. Paths and texts are UTF-8 throughout.
namespace platform {

// The separator of this system's paths.
#ifdef _WIN32
inline constexpr char pathSeparator = '\\';
inline constexpr char pathListSeparator = ';'; // between the folders of PATH
#else
inline constexpr char pathSeparator = '/';
inline constexpr char pathListSeparator = ':';
#endif

// Something exists at the path and it is not a folder. An empty path is no file.
bool fileExists(const std::string& path);

// Outcome deliberately ignored by callers; returns whether the file is gone.
bool deleteFile(const std::string& path);

// Moves a file and never replaces one already at the target. Within a file system this is one
// atomic rename; across file systems the data is copied into a new file, flushed, and the source
// removed only once the copy is complete. The folders' entries are on the disk before it returns.
// On failure the source is left as it was and the reason is returned.
SystemError moveFileNoReplace(const std::string& from, const std::string& to);

// Both paths name the same file on disk (not merely the same text).
bool isSameFile(const std::string& a, const std::string& b);

// Both texts name the same place as this system compares names, whether or not anything is
// there: POSIX, the same text; Windows, the same full path in any letter case.
bool samePathText(const std::string& a, const std::string& b);

// Windows: a file is at the path (Windows has no execute permission to test).
bool isExecutableFile(const std::string& path);

std::string currentFolder();
bool setCurrentFolder(const std::string& path);
// The folder above `folder`, or `folder` itself when it has none.
std::string parentFolder(const std::string& folder);
// `name` inside `folder`; a name that is already absolute stays as it is.
std::string pathInFolder(const std::string& folder, const std::string& name);

// Creates or empties the file and writes the lines one by one, testing each write. The file is
// closed in every case. A symbolic link at the path is replaced by a new file: nothing is ever
// written through a link.
SystemError writeLines(const std::string& path, const std::vector<std::string>& lines);

// Makes a new file of the pieces `nextPiece` gives, until it gives none, on the disk when this
// returns; fails (AlreadyExists) when anything, a link included, is at the path: nothing is
// ever written over. A failure leaves no file.
SystemError writeNewFileInPieces(const std::string& path,
                                 const std::function<const std::string*()>& nextPiece);
// The same for bytes held at once.
inline SystemError writeNewFile(const std::string& path, const std::string& bytes) {
    bool given = false;
    return writeNewFileInPieces(path, [&]() -> const std::string* {
        if (given)
            return nullptr;
        given = true;
        return &bytes;
    });
}

// Which file a path names and how it stands, to tell later whether it changed.
struct FileIdentity {
    std::uint64_t device = 0; // POSIX: st_dev; Windows: the volume's serial number
    std::uint64_t file = 0;   // POSIX: st_ino; Windows: the file index
    std::uint64_t size = 0;
    std::int64_t modified = 0; // in the system's own units
    bool operator==(const FileIdentity& other) const {
        return device == other.device && file == other.file && size == other.size &&
               modified == other.modified;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};
// None when nothing is at the path.
std::optional<FileIdentity> identityOf(const std::string& path);

// Another program has the file open: POSIX, it holds a lock on the file (as Firebird's engine
// does on a database it has attached); Windows, it opened it without sharing. Never waits.
bool isInUse(const std::string& path);

// Up to `count` bytes from the start of the file; none when it cannot be read.
std::optional<std::string> readStart(const std::string& path, std::size_t count);

// When the path itself is a symbolic link (Windows: any reparse point), the full path of the
// file it leads to, or the link's own target text when that cannot be resolved; none for a
// plain file, a missing one, or a path whose folders alone are links.
std::optional<std::string> linkTarget(const std::string& path);

} // namespace platform
