// The mended copy of a file of any bytes: it must end, within its memory, writing no more than
// the file's pages and what it rebuilds. Its header model is a new database of the input's
// ODS and page size, from CORRIGEX_FUZZ_MODELS (model-<ODS>-<page size>.fdb, made by
// tests/fuzz/run).
#include "FuzzInput.h"
#include "HeaderPage.h"
#include "MendedCopy.h"
#include "PageSource.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::asDatabaseFile(data, size);
    if (path.empty())
        return 0;
    std::string error;
    std::uint32_t pageSize = 4096;
    int ods = 12;
    if (const std::unique_ptr<recovery::PageSource> source =
            recovery::PageSource::open(path, &error))
        if (const std::optional<recovery::DatabaseFacts> facts =
                recovery::readDatabaseFacts(*source)) {
            pageSize = facts->pageSize;
            ods = facts->odsMajor;
        }
    const char* models = std::getenv("CORRIGEX_FUZZ_MODELS");
    const std::string model = std::string(models ? models : ".") + "/model-" + std::to_string(ods) +
                              "-" + std::to_string(pageSize) + ".fdb";
    static const std::string copy = fuzz::scratchPath("copy.fdb");
    std::remove(copy.c_str());
    recovery::writeMendedCopy(path, copy, model);
    std::remove(copy.c_str());
    return 0;
}
