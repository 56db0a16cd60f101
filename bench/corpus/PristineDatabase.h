#pragma once

#include "BusinessSchema.h"
#include "DatabaseMap.h"
#include "FirebirdTools.h"
#include "PageFile.h"
#include "Reference.h"

#include <cstdint>
#include <memory>
#include <string>

namespace corpus {

// A sound business database of one page size with its reference, in a folder of its own:
// business.fdb, reference.rows, footprints, facts. Copies are damaged from its bytes in memory;
// the file itself is never written once made.
class PristineDatabase {
public:
    // Builds the database and its reference; null, with *error, when a step fails.
    static std::unique_ptr<PristineDatabase> make(const FirebirdTools& tools,
                                                  const std::string& folder, int pageSize,
                                                  const BusinessScale& scale, std::uint32_t seed,
                                                  std::string* error);
    // One made before, from its folder.
    static std::unique_ptr<PristineDatabase> open(const std::string& folder, std::string* error);

    const std::string& path() const { return path_; }
    int pageSize() const { return reference_.pageSize; }
    const PageFile& file() const { return file_; }
    const Reference& reference() const { return reference_; }
    const DatabaseMap& map() const { return map_; }

private:
    PristineDatabase(std::string path, PageFile file, Reference reference)
        : path_(std::move(path)), file_(std::move(file)), reference_(std::move(reference)),
          map_(file_, reference_) {}

    std::string path_;
    PageFile file_;
    Reference reference_;
    DatabaseMap map_;
};

inline const std::string pristineFileName = "business.fdb";

} // namespace corpus
