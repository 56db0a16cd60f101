/*
 * Tells before Passo 1 whether the gfix found can open the database. The file's structure is read
 * through PageSource and readDatabaseFacts. Then gfix is run with -z, the release in its output is
 * parsed, and a table of structures per release decides. Any step that cannot tell gives no
 * message, so only a mismatch that was actually seen is reported.
 */
#include "ToolsAndDatabase.h"

#include "HeaderPage.h"
#include "Messages.h"
#include "PageSource.h"
#include "ToolRun.h"

#include <cctype>

namespace {

// Limit in milliseconds handed to runTool for gfix -z.
constexpr int versionTimeoutMs = 30000;

} // namespace

std::optional<FirebirdRelease> releaseOfToolOutput(const std::string& output) {
    // "LI-V3.0.11", "WI-V2.5.9": the platform, -V, then the release.
    for (std::size_t at = output.find("-V"); at != std::string::npos;
         at = output.find("-V", at + 2)) {
        // A "-V" that is not followed by digits, a dot and digits is passed over, and the search
        // goes on after it. In "LI-V3.0.11" the major reads 3, then comes '.', then the minor
        // reads 0.
        std::size_t next = at + 2;
        const auto number = [&](int* value) {
            const std::size_t start = next;
            *value = 0;
            // Three digits at most: in "-V1234.5" the major stops at 123, the next character is
            // not a dot, and this "-V" is passed over.
            while (next < output.size() && std::isdigit(static_cast<unsigned char>(output[next])) &&
                   next - start < 3)
                *value = *value * 10 + (output[next++] - '0');
            return next > start;
        };
        FirebirdRelease release;
        if (number(&release.major) && next < output.size() && output[next++] == '.' &&
            number(&release.minor))
            return release;
    }
    return std::nullopt;
}

bool releaseOpens(const FirebirdRelease& tools, int odsMajor, int odsMinor) {
    // 3.0 becomes 30 and 2.5 becomes 25, giving one key per release for the switch.
    const int release = tools.major * 10 + tools.minor;
    switch (release) {
    case 25:
        return odsMajor == 10 || odsMajor == 11;
    case 30:
        return odsMajor == 12;
    case 40:
        return odsMajor == 13 && odsMinor == 0;
    case 50:
        return odsMajor == 13 && odsMinor <= 1;
    default:
        return true;
    }
}

std::string structureText(int odsMajor, int odsMinor) {
    const std::string structure =
        "estrutura " + std::to_string(odsMajor) + "." + std::to_string(odsMinor);
    std::string release;
    if (odsMajor == 11)
        release = odsMinor >= 2 ? "2.5" : odsMinor == 1 ? "2.1" : "2.0";
    else if (odsMajor == 12)
        release = "3.0";
    else if (odsMajor == 13)
        release = odsMinor >= 1 ? "5.0" : "4.0";
    return release.empty() ? structure : "Firebird " + release + " (" + structure + ")";
}

std::optional<std::string> toolsCannotOpen(const std::string& databasePath,
                                           const std::string& workingFolder) {
    std::string error;
    const std::unique_ptr<recovery::PageSource> source =
        recovery::PageSource::open(databasePath, &error);
    const std::optional<recovery::DatabaseFacts> facts =
        source ? recovery::readDatabaseFacts(*source) : std::nullopt;
    // An odsMajor of 0 is taken as a structure not known, so no tool is run at all.
    if (!facts || facts->odsMajor == 0)
        return std::nullopt;
    const std::optional<std::string> gfix = platform::findTool("gfix.exe", workingFolder);
    if (!gfix)
        return std::nullopt;
    platform::StartRequest request;
    request.program = *gfix;
    request.arguments = {"-z"};
    request.workingFolder = workingFolder;
    const platform::ToolRunResult run = platform::runTool(request, versionTimeoutMs);
    const std::optional<FirebirdRelease> tools = releaseOfToolOutput(run.output);
    // Output with no readable release also gives no message.
    if (!tools || releaseOpens(*tools, facts->odsMajor, facts->odsMinor))
        return std::nullopt;
    return messages::toolsOfAnotherRelease(
        structureText(facts->odsMajor, facts->odsMinor),
        std::to_string(tools->major) + "." + std::to_string(tools->minor), *gfix);
}
