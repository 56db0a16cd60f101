/*
 * Makes or opens the sound database that a corpus damages copies of. make builds the file, derives
 * its reference and saves it, then reads the file's bytes and makes the file read-only. open loads
 * a saved reference and the file beside it and checks that their page sizes agree. Both return
 * null with *error when any step fails.
 */
#include "PristineDatabase.h"

#include "BusinessDatabase.h"

#include <cstdio>
#include <sys/stat.h>

namespace corpus {

std::unique_ptr<PristineDatabase> PristineDatabase::make(const FirebirdTools& tools,
                                                         const std::string& folder, int pageSize,
                                                         const BusinessScale& scale,
                                                         std::uint32_t seed, std::string* error) {
    ::mkdir(folder.c_str(), 0755);
    const std::string path = folder + '/' + pristineFileName;
    // Any earlier file is removed so that the build starts from nothing.
    std::remove(path.c_str());
    if (!buildBusinessDatabase(tools, path, pageSize, scale, seed, error))
        return nullptr;
    std::optional<Reference> reference = makeReference(tools, path, error);
    if (!reference || !saveReference(*reference, folder, error))
        return nullptr;
    // Read after the reference's isql sessions, which were the last to write the file.
    std::optional<PageFile> file = PageFile::read(path, error);
    if (!file)
        return nullptr;
    ::chmod(path.c_str(), 0444);
    return std::unique_ptr<PristineDatabase>(
        new PristineDatabase(path, std::move(*file), std::move(*reference)));
}

std::unique_ptr<PristineDatabase> PristineDatabase::open(const std::string& folder,
                                                         std::string* error) {
    const std::string path = folder + '/' + pristineFileName;
    std::optional<Reference> reference = loadReference(folder, error);
    if (!reference)
        return nullptr;
    std::optional<PageFile> file = PageFile::read(path, error);
    if (!file)
        return nullptr;
    // The page size is the only check that the file and the reference belong together.
    if (static_cast<int>(file->pageSize()) != reference->pageSize) {
        *error = path + " is not the database of the reference beside it";
        return nullptr;
    }
    return std::unique_ptr<PristineDatabase>(
        new PristineDatabase(path, std::move(*file), std::move(*reference)));
}

} // namespace corpus
