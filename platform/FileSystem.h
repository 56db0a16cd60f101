#pragma once

#include "SystemError.h"

#include <string>
#include <vector>

// The file and folder calls. Paths and texts are UTF-8 throughout.
namespace platform {

// The separator of this system's paths.
#ifdef _WIN32
inline constexpr char pathSeparator = '\\';
#else
inline constexpr char pathSeparator = '/';
#endif

// Something exists at the path and it is not a folder. An empty path is no file.
bool fileExists(const std::string& path);

// Outcome deliberately ignored by callers; returns whether the file is gone.
bool deleteFile(const std::string& path);

// Moves a file and never replaces one already at the target. Within a file system this is one
// atomic rename; across file systems the data is copied into a new file, flushed, and the source
// removed only once the copy is complete. On failure the source is left as it was and the reason
// is returned.
SystemError moveFileNoReplace(const std::string& from, const std::string& to);

// Both paths name the same file on disk (not merely the same text).
bool isSameFile(const std::string& a, const std::string& b);

bool isExecutableFile(const std::string& path);

std::string currentFolder();
bool setCurrentFolder(const std::string& path);
// The folder above `folder`, or `folder` itself when it has none.
std::string parentFolder(const std::string& folder);
// `name` inside `folder`; a name that is already absolute stays as it is.
std::string pathInFolder(const std::string& folder, const std::string& name);

// Creates or empties the file and writes the lines one by one, testing each write. The file is
// closed in every case.
SystemError writeLines(const std::string& path, const std::vector<std::string>& lines);

} // namespace platform
