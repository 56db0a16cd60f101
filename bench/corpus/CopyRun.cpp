/*
 * Turns one pristine database into one damaged copy, runs a repair on it and measures what the
 * result still holds. runCopy empties and remakes the copy's folder, writes the damaged bytes, and
 * works out from the destroyed ranges how many rows any repair could at best recover. It then
 * either reads every table and the schema from the repaired file in one isql session, or records
 * only reference and limit counts when no database came out. Unless told to keep it, the folder is
 * removed at the end.
 */
#include "CopyRun.h"

#include "BusinessTables.h"
#include "IsqlSections.h"
#include "PhysicalLimit.h"
#include "TableDump.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace corpus {
namespace {

bool writeWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush result also reports a failed open, since a stream that failed to open fails every
    // later operation.
    return static_cast<bool>(out.flush());
}

bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// What a copy leaves: the damaged file, the repair's work folder, the repaired database.
void removeTree(const std::string& folder) {
    ProcessRequest request;
    request.program = "rm";
    // The -- stops rm from reading a folder name that begins with a dash as an option; its exit
    // status is ignored.
    request.arguments = {"-rf", "--", folder};
    runProcess(request);
}

} // namespace

std::size_t CopyResult::exactRows() const {
    std::size_t total = 0;
    for (const TableCheck& table : tables)
        total += table.exactRows;
    return total;
}

std::size_t CopyResult::otherRows() const {
    std::size_t total = 0;
    for (const TableCheck& table : tables)
        total += table.otherRows;
    return total;
}

CopyResult runCopy(const FirebirdTools& toolsOfWorker, const PristineDatabase& pristine,
                   const DamageKind& kind, int copy, const Repair& repair,
                   const std::string& folder, bool keep) {
    const auto started = std::chrono::steady_clock::now();
    // Room for the copy, its backup and its restore; a tool that writes far beyond it is stopped
    // long before the disk fills.
    RunLimits limits = toolsOfWorker.limits();
    // Worked example: a 100 MiB pristine file gives 4 × 100 + 64 = 464 MiB per file; a nonzero
    // limit from the caller is kept as it is.
    if (limits.maxFileBytes == 0)
        limits.maxFileBytes = 4 * pristine.file().bytes().size() + (64ull << 20);
    CopyResult result;
    result.kind = kind.name;
    result.pageSize = pristine.pageSize();
    result.copy = copy;
    result.referenceRows = pristine.reference().rowCount();

    const std::string work = folder + "/work";
    const std::string damaged = folder + "/damaged.fdb";
    const std::string repaired = folder + "/repaired.fdb";
    // Emptying the folder first means an old repaired.fdb from an earlier run can never be taken
    // for this repair's output.
    removeTree(folder);
    ::mkdir(folder.c_str(), 0755);
    ::mkdir(work.c_str(), 0755);
    // Each copy gets tools with its own file limit and an engine log inside its folder, so the log
    // is removed along with the folder.
    const FirebirdTools tools =
        toolsOfWorker.withLimits(limits).withEngineLog(folder + "/engine-log");

    std::string bytes = pristine.file().bytes();
    std::string error;
    const std::optional<Damage> damage = damageCopy(kind, pristine.map(), copy, bytes, &error);
    if (!damage || !writeWhole(damaged, bytes)) {
        // With no damage the error from damageCopy is reported; a damage that could not be written
        // reports the path instead.
        result.error = damage ? "cannot write " + damaged : error;
        return result;
    }
    // The copy's bytes are released before the repair runs, so the worker does not hold them
    // through the longest step.
    bytes.clear();
    bytes.shrink_to_fit();
    result.damage = damage->description;
    // The limit comes from the reference rows and the destroyed byte ranges alone, before the
    // repair runs, so it is the same for every repair of this copy.
    const PhysicalLimit limit(pristine.reference(), damage->destroyed);
    result.limitRows = limit.rows();

    result.repair = repair.run(tools, damaged, repaired, work);
    // The file's existence is checked again here rather than trusting the repair's own produced
    // flag alone.
    if (result.repair.produced && exists(repaired)) {
        // One isql session reads it all.
        std::vector<std::string> statements;
        for (const Table& table : businessTables())
            statements.push_back(dumpStatement(table, RecordNumbers::Skipped));
        // The schema statements go last, so sections.back() holds their output and sections[i] for
        // each table index belongs to table i.
        statements.push_back(schemaStatements());
        const std::vector<SectionOutput> sections = runSections(tools, repaired, statements);
        std::vector<TableDump> dumps;
        for (std::size_t i = 0; i < businessTables().size(); ++i)
            dumps.push_back(
                dumpOfSection(businessTables()[i], RecordNumbers::Skipped, sections[i]));
        result.tables = checkRows(pristine.reference(), limit, dumps);
        result.schema = readSchema(sections.back(), pristine.reference());
    } else {
        // The user keeps the damaged database: nothing of it is exactly right in a repair.
        const Reference& reference = pristine.reference();
        for (std::size_t t = 0; t < reference.tables.size(); ++t) {
            TableCheck table;
            table.table = reference.tables[t].name;
            // Only the name and the reference and limit counts are set; the exact and other counts
            // keep TableCheck's defaults.
            table.referenceRows = reference.tables[t].rows.size();
            table.limitRows = limit.rows(t);
            result.tables.push_back(table);
        }
    }
    if (!keep)
        removeTree(folder);
    // The time covers the whole copy, from damaging through removal of the folder.
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

} // namespace corpus
