#include "BusinessDatabase.h"

#include <cstdio>
#include <sys/stat.h>

namespace corpus {

bool buildBusinessDatabase(const FirebirdTools& tools, const std::string& path, int pageSize,
                           const BusinessScale& scale, std::uint32_t seed, std::string* error) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        *error = path + " exists already";
        return false;
    }
    const auto failed = [&](const char* what, const ProcessResult& run) {
        if (run.succeeded())
            return false;
        *error = std::string(what) + ": " + run.status() + ": " + run.output;
        std::remove(path.c_str()); // it did not exist before, so it is a half-made one of ours
        return true;
    };
    const auto forcedWrites = [&](const char* mode) {
        return tools.run(
            "gfix", {"-write", mode, "-user", tools.user(), "-password", tools.password(), path});
    };
    // Forced writes only after the load, which they would slow down several times.
    return !failed("schema",
                   tools.isql(schemaScript(path, pageSize, tools.user(), tools.password()))) &&
           !failed("gfix -write async", forcedWrites("async")) &&
           !failed("load", tools.isql(loadScript(scale, seed), path)) &&
           !failed("keys", tools.isql(keysScript(), path)) &&
           !failed("gfix -write sync", forcedWrites("sync"));
}

} // namespace corpus
