/*
 * Helpers that write, read and test for files, make shell scripts, check whether a Linux process
 * is still running, and own temporary folders for tests. Folder turns names into paths and passes
 * them to the free functions. TempFolder makes a unique folder with mkdtemp and removes it, with
 * all it holds, when destroyed. WorkingFolder owns a TempFolder as its parent, makes its "work"
 * subfolder the current folder, and restores the previous current folder before the parent is
 * removed. An empty path_ means the folder could not be made, and isValid reports that.
 */
#include "Files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {

bool writeFile(const std::string& path, const std::string& bytes) {
    // A failure to make the parent folders is not reported here; it shows up when the open below
    // fails.
    std::error_code ignored;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, ignored);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // fail() is checked after close, so a failed open, write or flush all give false.
    return !file.fail();
}

std::string readFile(const std::string& path) {
    // C streams, as a folder makes a C++ file buffer throw.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::string();
    std::string bytes;
    char buffer[1 << 16];
    // Reads in 64 KiB blocks until fread returns 0. That happens at end of file or on a read
    // error, and the bytes read so far are returned in both cases.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

bool exists(const std::string& path) {
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling symlink still counts as existing.
    return fs::exists(fs::symlink_status(path, ignored));
}

bool writeProgram(const std::string& path, const std::string& body) {
    std::error_code error;
    if (!writeFile(path, "#!/bin/sh\n" + body + "\n"))
        return false;
    // Sets mode 0750 outright, replacing the mode the file was created with.
    fs::permissions(path,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec |
                        fs::perms::group_read | fs::perms::group_exec,
                    error);
    return !error;
}

bool hasEnded(long long pid) {
    // A pid of 0 or less, or a missing stat file, gives an empty string, so no ')' is found and
    // the result is true. The state letter follows the last ')', because the command name inside
    // the parentheses may itself contain ')'.
    const std::string stat = pid > 0 ? readFile("/proc/" + std::to_string(pid) + "/stat") : "";
    const size_t name = stat.rfind(')');
    return name == std::string::npos || stat.compare(name, 4, ") Z ") == 0;
}

TempFolder::TempFolder() {
    std::error_code error;
    // mkdtemp fills in the six X's in place and creates the folder. If that fails, path_ stays
    // empty and the object is invalid.
    std::string pattern = (fs::temp_directory_path(error) / "corrigex-test-XXXXXX").string();
    if (!error && ::mkdtemp(pattern.data()))
        path_ = pattern;
}

TempFolder::~TempFolder() {
    if (path_.empty())
        return;
    std::error_code ignored;
    // A test may have left read-only folders behind; the removal must still get through.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Owner rights are added to each folder when the iterator reaches it, before it descends,
        // so its entries can be listed and removed. Symlinks to folders are skipped so nothing
        // outside is changed.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string Folder::filePath(const std::string& name) const {
    // An empty name gives the folder's own path with a trailing separator.
    if (!name.empty() && fs::path(name).is_absolute())
        return name;
    return (fs::path(path_) / name).string();
}

WorkingFolder::WorkingFolder() {
    std::error_code error;
    // parent_ is fully constructed before this body runs, so its path is already known or empty.
    const fs::path work = fs::path(parent_.path()) / "work";
    previous_ = fs::current_path(error).string();
    // create_directory returns false when "work" already exists or cannot be made. In that case
    // path_ stays empty and the current folder is unchanged.
    if (parent_.isValid() && fs::create_directory(work, error)) {
        fs::current_path(work, error);
        if (!error)
            path_ = work.string();
    }
}

WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    // This runs before parent_ is destroyed, because members are destroyed after the destructor
    // body. The process therefore leaves the folder before it is removed.
    fs::current_path(previous_, ignored);
}

} // namespace testsupport
