// corrigex-corpus: the damage corpus of CorrigexBase and its measurement of a repair.
#include "CommandRepair.h"
#include "CorpusRun.h"
#include "DamageKinds.h"
#include "ExactCheck.h"
#include "PhysicalLimit.h"
#include "PristineDatabase.h"
#include "Report.h"
#include "TodaysRepair.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corpus;

namespace {

// Printed for --help, and printed to stderr for an unknown command or run option.
const char* const usage = R"(Usage:
  corrigex-corpus run [--quick] [--work DIR] [--jobs N] [--kinds K1,K2] [--page-sizes 4096,8192]
                      [--copies 3,1,1] [--seed N] [--repair COMMAND] [--repair-timeout S]
                      [--tool-timeout S] [--file-limit-mb N] [--readme FILE] [--keep]
      Makes the corpus in DIR and measures a repair on every copy: today's tool lines, or
      COMMAND, run by /bin/sh as `COMMAND DAMAGED REPAIRED`, which must leave the repaired
      database at REPAIRED. Prints the table; every copy's details go to DIR/copies.txt.
  corrigex-corpus make FOLDER [--quick] [--page-size N] [--seed N]
      The pristine database (FOLDER/business.fdb) and its reference files.
  corrigex-corpus damage FOLDER KIND COPY OUT
      A damaged copy of FOLDER's database at OUT; prints the damage and the physical limit.
  corrigex-corpus check FOLDER DATABASE [KIND COPY]
      Rows of DATABASE exactly right against FOLDER's reference, and the limit of that damage.
  corrigex-corpus kinds
      The damage kinds.
)";

// Each comma-separated item goes through atoi, so "3,x,1" gives 3, 0 and 1.
std::vector<int> numbers(const std::string& text) {
    std::vector<int> values;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        values.push_back(std::atoi(item.c_str()));
    return values;
}

// Items are kept as typed, spaces included, so "a, b" yields " b" as the second name.
std::vector<std::string> names(const std::string& text) {
    std::vector<std::string> values;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        values.push_back(item);
    return values;
}

// A relative path is joined to the current directory. If getcwd fails, for example on a directory
// longer than 4096 bytes, "." is used and the result stays relative.
std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char here[4096];
    return std::string(::getcwd(here, sizeof here) ? here : ".") + '/' + path;
}

// Returns 1 so that callers can return it as the exit status.
int fail(const std::string& message) {
    std::cerr << "corrigex-corpus: " << message << '\n';
    return 1;
}

// Tools for the commands that work on one folder: a lock and scratch folder beside it.
FirebirdTools toolsBeside(const std::string& folder) {
    // Results of mkdir are ignored, so folders left by an earlier command are reused. 512ull << 20
    // is 536870912 bytes.
    const std::string base = folder + "/.tools";
    ::mkdir(base.c_str(), 0755);
    ::mkdir((base + "/lock").c_str(), 0700);
    ::mkdir((base + "/scratch").c_str(), 0755);
    ::mkdir((base + "/engine-log").c_str(), 0755);
    return FirebirdTools(base + "/lock", base + "/scratch", RunLimits{512ull << 20, 300},
                         base + "/engine-log");
}

// Options apply in order, so --quick replaces the whole plan. Given after --kinds, it discards
// those kinds; given before, the kinds override the quick plan's.
int runCommand(std::vector<std::string> args) {
    CorpusOptions options;
    options.workFolder = absolute("build-bench/corpus-work");
    std::string repairCommand;
    int repairTimeout = 600;
    std::string readme;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&]() -> std::string {
            // A trailing option with no value ends the program with status 2.
            if (i + 1 >= args.size()) {
                std::cerr << a << " wants a value\n";
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << usage;
            return 0;
        } else if (a == "--quick") {
            options.plan = CorpusPlan::quick();
        } else if (a == "--work") {
            options.workFolder = absolute(value());
        } else if (a == "--jobs") {
            // A count of 0, a negative count or text that is not a number becomes 1 job.
            options.jobs = std::max(1, std::atoi(value().c_str()));
        } else if (a == "--kinds") {
            options.plan.kinds = names(value());
        } else if (a == "--page-sizes") {
            options.plan.pageSizes = numbers(value());
        } else if (a == "--copies") {
            options.plan.copiesPerPageSize = numbers(value());
        } else if (a == "--seed") {
            options.plan.seed =
                static_cast<std::uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (a == "--repair") {
            repairCommand = value();
        } else if (a == "--repair-timeout") {
            repairTimeout = std::atoi(value().c_str());
        } else if (a == "--tool-timeout") {
            options.limits.timeoutSeconds = std::atoi(value().c_str());
        } else if (a == "--file-limit-mb") {
            // Megabytes become bytes by the shift, so --file-limit-mb 100 gives 104857600.
            options.limits.maxFileBytes = std::strtoull(value().c_str(), nullptr, 10) << 20;
        } else if (a == "--readme") {
            readme = absolute(value());
        } else if (a == "--keep") {
            options.keep = true;
        } else {
            std::cerr << usage;
            return 2;
        }
    }
    // Kinds are checked before any folder or lock is made, so a misspelt kind leaves the work
    // folder untouched.
    for (const std::string& kind : options.plan.kinds) {
        if (!findDamageKind(kind))
            return fail("no damage kind " + kind + " (corrigex-corpus kinds lists them)");
    }
    // One corpus run at a time in a work folder: two would share its copies.
    ::mkdir(options.workFolder.c_str(), 0755);
    // The descriptor is never closed, so the exclusive lock lasts until the process exits. LOCK_NB
    // makes a second run fail at once instead of waiting.
    const int lock = ::open((options.workFolder + "/run.lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0)
        return fail("another corpus run is using " + options.workFolder);
    const TodaysRepair todays;
    const CommandRepair command(repairCommand, repairTimeout);
    // An empty --repair means today's tool lines; otherwise the command is run with its timeout.
    const Repair& repair = repairCommand.empty() ? static_cast<const Repair&>(todays) : command;

    // Progress goes to stderr, keeping stdout for the table alone.
    const CorpusResults results = runCorpus(options, repair, std::cerr);
    if (!results.error.empty())
        return fail(results.error);
    const std::string table = kindTable(results, options.plan, repair.name());
    std::cout << table << std::endl;
    // The write of copies.txt is not checked.
    std::ofstream(options.workFolder + "/copies.txt") << copyDetails(results);
    std::cerr << "details of every copy: " << options.workFolder << "/copies.txt\n";
    std::string error;
    // The readme is changed only after the table has been printed. A missing marker pair still
    // ends with status 1.
    if (!readme.empty() && !replaceMarkedSection(readme, table, &error))
        return fail(error);
    return 0;
}

int makeCommand(const std::vector<std::string>& args) {
    if (args.empty())
        return fail("make wants a folder");
    const std::string folder = absolute(args[0]);
    BusinessScale scale = BusinessScale::full();
    int pageSize = 4096;
    std::uint32_t seed = 1;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // A --page-size or --seed given as the last word has no value and falls through to the
        // unknown-option error.
        if (args[i] == "--quick")
            scale = BusinessScale::quick();
        else if (args[i] == "--page-size" && i + 1 < args.size())
            pageSize = std::atoi(args[++i].c_str());
        else if (args[i] == "--seed" && i + 1 < args.size())
            seed = static_cast<std::uint32_t>(std::strtoul(args[++i].c_str(), nullptr, 10));
        else
            return fail("make: unknown option " + args[i]);
    }
    ::mkdir(folder.c_str(), 0755);
    std::string error;
    const auto pristine =
        PristineDatabase::make(toolsBeside(folder), folder, pageSize, scale, seed, &error);
    if (!pristine)
        return fail(error);
    std::cout << pristine->path() << ": " << pristine->reference().rowCount() << " rows\n";
    return 0;
}

int damageCommand(const std::vector<std::string>& args) {
    if (args.size() != 4)
        return fail("damage wants FOLDER KIND COPY OUT");
    std::string error;
    const auto pristine = PristineDatabase::open(absolute(args[0]), &error);
    const DamageKind* kind = findDamageKind(args[1]);
    // When the folder opened, the failure must be the kind; otherwise the open's error is
    // reported.
    if (!pristine || !kind)
        return fail(pristine ? "no damage kind " + args[1] : error);
    // The damage is applied to an in-memory copy of the pristine file's bytes, so the pristine
    // database is never changed.
    std::string bytes = pristine->file().bytes();
    const std::optional<Damage> damage =
        damageCopy(*kind, pristine->map(), std::atoi(args[2].c_str()), bytes, &error);
    if (!damage)
        return fail(error);
    // trunc replaces any existing file at OUT with the damaged bytes.
    std::ofstream out(args[3], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        return fail("cannot write " + args[3]);
    const PhysicalLimit limit(pristine->reference(), damage->destroyed);
    std::cout << damage->description << "\nphysical limit: " << limit.rows() << " of "
              << pristine->reference().rowCount() << " rows\n";
    return 0;
}

int checkCommand(const std::vector<std::string>& args) {
    if (args.size() != 2 && args.size() != 4)
        return fail("check wants FOLDER DATABASE [KIND COPY]");
    const std::string folder = absolute(args[0]);
    std::string error;
    const auto pristine = PristineDatabase::open(folder, &error);
    if (!pristine)
        return fail(error);
    // Without KIND and COPY, nothing is destroyed and the limit is the whole reference.
    std::vector<FileRange> destroyed;
    if (args.size() == 4) {
        const DamageKind* kind = findDamageKind(args[2]);
        if (!kind)
            return fail("no damage kind " + args[2]);
        std::string bytes = pristine->file().bytes();
        const std::optional<Damage> damage =
            damageCopy(*kind, pristine->map(), std::atoi(args[3].c_str()), bytes, &error);
        if (!damage)
            return fail(error);
        destroyed = damage->destroyed;
    }
    const PhysicalLimit limit(pristine->reference(), destroyed);
    bool allRight = true;
    const std::vector<TableDump> dumps = dumpTables(toolsBeside(folder), absolute(args[1]));
    for (const TableCheck& table : checkRows(pristine->reference(), limit, dumps)) {
        std::cout << table.table << ": " << table.exactRows << " exactly right of "
                  << table.limitRows << " within the limit (" << table.referenceRows << " rows), "
                  << table.otherRows << " other\n";
        // A table passes only when it was read to its end, every reference row is exactly right
        // and no other row appeared. The target is the reference count, not the limit.
        allRight = allRight && table.complete && table.exactRows == table.referenceRows &&
                   table.otherRows == 0;
    }
    // Status 3 separates a database that differs from its reference from the status 1 of a
    // failure.
    return allRight ? 0 : 3;
}

} // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // With no arguments the program runs the corpus with every default.
    const std::string command = args.empty() ? "run" : args.front();
    if (!args.empty())
        args.erase(args.begin());
    if (command == "run")
        return runCommand(args);
    if (command == "make")
        return makeCommand(args);
    if (command == "damage")
        return damageCommand(args);
    if (command == "check")
        return checkCommand(args);
    if (command == "kinds") {
        for (const DamageKind& kind : damageKinds())
            std::cout << kind.name << "\t" << kind.summary << '\n';
        return 0;
    }
    std::cerr << usage;
    // "-h" or "--help" given as the command prints the usage with status 0; any other unknown
    // command exits with 2.
    return command == "-h" || command == "--help" ? 0 : 2;
}
