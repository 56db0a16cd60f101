#pragma once

#include <string>
#include <utility>

// Files of the tests' own, written and read whole. Standard C++ only, so every test can use them.
namespace testsupport {

// Makes the folders above the file as needed; false when it cannot be written whole.
bool writeFile(const std::string& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
bool exists(const std::string& path);
// An executable shell script; body is the text after the #! line.
bool writeProgram(const std::string& path, const std::string& body);

// The process is gone, or a zombie nobody has reaped yet (Linux: read from /proc).
bool hasEnded(long long pid);

// Names and handles files inside a folder.
class Folder {
public:
    explicit Folder(std::string path = std::string()) : path_(std::move(path)) {}

    bool isValid() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // A name inside the folder; an absolute path stays as it is.
    std::string filePath(const std::string& name) const;

    bool write(const std::string& name, const std::string& bytes) const {
        return writeFile(filePath(name), bytes);
    }
    std::string read(const std::string& name) const { return readFile(filePath(name)); }
    bool exists(const std::string& name) const { return testsupport::exists(filePath(name)); }
    bool writeProgram(const std::string& name, const std::string& body) const {
        return testsupport::writeProgram(filePath(name), body);
    }

protected:
    std::string path_;
};

// A fresh folder under the system's temporary folder, removed with all it holds.
class TempFolder : public Folder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

// A folder "work" inside a temporary parent folder of its own, made the process's current
// folder for the life of the object.
class WorkingFolder : public Folder {
public:
    WorkingFolder();
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    std::string parentPath() const { return parent_.path(); }

private:
    TempFolder parent_;
    std::string previous_;
};

} // namespace testsupport
