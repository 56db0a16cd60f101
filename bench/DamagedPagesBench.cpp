// The page reader and the mended copy on a database of about 64 MiB given, one at a time, the
// damage no sound database has: time and peak memory of each, in a process of its own.
//   corrigex-damaged-pages-bench --work DIR [--rows N]
#include "BenchRuns.h"
#include "DatabaseBytes.h"
#include "DatabaseFileReader.h"
#include "FirebirdTools.h"
#include "ImpossiblePages.h"
#include "MendedCopy.h"
#include "PageDamage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace recovery_test;

// Outcome of one child run; ok is false both when the fork or wait failed and when the child did
// not exit with status 0.
struct Measured {
    double seconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Runs body in a forked child and reports its exit, wall time and the child's own peak resident
// memory from wait4. Standard streams are flushed first so buffered output is not written twice,
// once by each process. The child leaves through _exit with body's result as its status, so only
// the low 8 bits count. The timing starts before fork, so the fork itself is included.
template <typename Body> Measured inChild(Body body) {
    Measured m;
    std::fflush(nullptr);
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return m;
    m.seconds = now() - start;
    // On Linux ru_maxrss is in kilobytes, so 262144 gives 256.0 MiB, the limit main checks.
    m.peakMiB = double(usage.ru_maxrss) / 1024.0;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// Every table read; what was lost, to stderr.
int readEveryTable(const std::string& database) {
    std::string error;
    const auto reader = recovery::DatabaseFileReader::open(database, &error);
    if (!reader) {
        std::fprintf(stderr, "  open: %s\n", error.c_str());
        return 1;
    }
    // Counters over all tables; a lost record or page, or a failed read, is only reported and
    // never changes the exit status, so the child fails only when the file cannot be opened.
    std::uint64_t rows = 0, lost = 0, pages = 0;
    bool failed = false;
    for (const recovery::TableInfo& table : reader->tables()) {
        const recovery::TableReport report =
            reader->readRows(table, [&](recovery::Row&&) { ++rows; });
        lost += report.lost();
        pages += report.unreadablePages;
        failed = failed || report.failed;
    }
    std::fprintf(stderr, "  %llu rows, %llu records lost, %llu pages lost%s\n",
                 static_cast<unsigned long long>(rows), static_cast<unsigned long long>(lost),
                 static_cast<unsigned long long>(pages), failed ? ", a read failed" : "");
    return 0;
}

// Any copy left by an earlier case is removed before and after, so each run writes a fresh file
// and the disk holds none afterwards. It succeeds only when at least one mend was made, whatever
// the error text says.
int mend(const std::string& database, const std::string& copy, const std::string& model) {
    std::remove(copy.c_str());
    const recovery::MendedCopy mended = recovery::writeMendedCopy(database, copy, model);
    std::fprintf(stderr, "  %zu mends%s%s\n", mended.mends.size(), mended.error.empty() ? "" : "; ",
                 mended.error.c_str());
    std::remove(copy.c_str());
    return mended.mends.empty() ? 1 : 0;
}

// The script that fills the base database: rows rows of P, 200 of M, 600 of L padded to 30000
// characters and two binary blobs of 3000 and 60000 bytes. The final update of L, made with auto
// undo off and rolled back, leaves older versions of L's 600 rows, the count the looping-versions
// case expects.
std::string schema(int rows) {
    return "CREATE TABLE P (ID INTEGER NOT NULL, NAME VARCHAR(60), BORN DATE, SCORE DOUBLE "
           "PRECISION);\n"
           "CREATE TABLE M (ID INTEGER NOT NULL, NAME VARCHAR(10), F FLOAT);\n"
           "CREATE TABLE DOCS (ID INTEGER NOT NULL, BODY BLOB SUB_TYPE BINARY);\n"
           "CREATE TABLE L (ID INTEGER NOT NULL, PAD VARCHAR(30000));\n"
           "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " +
           std::to_string(rows) +
           ") DO BEGIN INSERT INTO P VALUES (:I, 'pessoa ' || :I || LPAD('', MOD(:I, 37), 'x'),"
           " DATEADD(MOD(:I, 20000) DAY TO DATE '1950-01-01'), :I / 7e0); I = I + 1; END\n"
           " I = 1; WHILE (I <= 200) DO BEGIN INSERT INTO M VALUES (:I, 'n' || :I, :I / 4e0);"
           " I = I + 1; END\n"
           " I = 1; WHILE (I <= 600) DO BEGIN INSERT INTO L VALUES (:I, LPAD('', 30000, 'x'));"
           " I = I + 1; END END^\nSET TERM ;^\n"
           "INSERT INTO DOCS VALUES (1, CAST(LPAD('', 3000, 'a') AS BLOB SUB_TYPE BINARY));\n"
           "INSERT INTO DOCS VALUES (2, CAST(LPAD('', 60000, 'd') AS BLOB SUB_TYPE BINARY));\n"
           "COMMIT;\nSET TRANSACTION NO AUTO UNDO;\nUPDATE L SET ID = -ID;\nROLLBACK;\n";
}

} // namespace

int main(int argc, char** argv) {
    const std::string work = bench_runs::option(argc, argv, "--work", "");
    // atoi turns a non-numeric --rows into 0, which builds P empty rather than failing.
    const int rows = std::atoi(bench_runs::option(argc, argv, "--rows", "760000"));
    if (work.empty()) {
        std::fprintf(stderr, "usage: %s --work DIR [--rows N]\n", argv[0]);
        return 2;
    }
    std::string why;
    const std::optional<FirebirdTools> tools = FirebirdTools::forVersion("3.0", &why);
    if (!tools) {
        std::fprintf(stderr, "Firebird 3: %s\n", why.c_str());
        return 2;
    }
    const std::string base = work + "/base.fdb";
    const std::string model = work + "/model.fdb";
    // A base whose page size cannot be read, whether missing or unreadable, is rebuilt along with
    // the model; otherwise a previous run's files are reused, and --rows only matters when they
    // are built.
    if (!DatabaseBytes::load(base).pageSize()) {
        std::remove(base.c_str());
        std::remove(model.c_str());
        // Creation and schema go to isql as one script; the model stays an empty database of the
        // same page size, used only by the mended-copy cases.
        const ToolRun made = tools->isql(tools->createDatabase(base, 4096) + schema(rows));
        const ToolRun modelMade = tools->isql(tools->createDatabase(model, 4096));
        if (!made.ok() || !modelMade.ok()) {
            std::fprintf(stderr, "%s%s", made.output.c_str(), modelMade.output.c_str());
            return 1;
        }
    }
    const std::size_t size = DatabaseBytes::load(base).bytes().size();
    // Relation ids are looked up once in the undamaged base and reused by every case's damage.
    const int p = relationIdOf(*tools, base, "P"), docs = relationIdOf(*tools, base, "DOCS"),
              l = relationIdOf(*tools, base, "L");
    std::printf("Database: %.1f MiB, %d rows of P, pages of 4 KiB, Firebird 3\n\n",
                double(size) / (1 << 20), rows);
    const std::string damaged = work + "/damaged.fdb";
    const std::string copy = work + "/copy.fdb";
    // Writes a copy of base with Damage::ZeroedTip to the damaged path and reloads that copy into
    // file, replacing the base bytes the loop loaded; an empty result from damageCopy counts as
    // failure.
    const auto zeroedTip = [&](DatabaseBytes& file) {
        std::string error;
        if (damageCopy(base, damaged, Damage::ZeroedTip, 0, &error).empty())
            return false;
        file = DatabaseBytes::load(damaged);
        return true;
    };
    const struct {
        const char* name;
        std::function<bool(DatabaseBytes&)> damage;
        bool mended; // the mended copy is made of it, rather than every table read
        bool sparse; // grown to 4 GiB without a byte written: the target is linear in the length
    } cases[] = {
        {"no damage", [](DatabaseBytes&) { return true; }, false, false},
        {"blob whose pointer pages repeat",
         [&](DatabaseBytes& file) { return repeatBlobPages(file, docs, 3000, 'd'); }, false, false},
        {"600 chains of versions that loop",
         [&](DatabaseBytes& file) { return loopOlderVersions(file, l) == 600; }, false, false},
        {"FLOAT described as INT128",
         [&](DatabaseBytes& file) {
             // The byte strings are passed as given; the case fails when retypeFormatField reports
             // it made no change.
             return retypeFormatField(
                 file, {std::string("\x09\x00\x04\x00", 4), std::string("\x03\x00\x0c\x00", 4)},
                 std::string("\x0b\x00\x04\x00", 4), 24);
         },
         false, false},
        {"slot counts of 0xffff on every page of P",
         [&](DatabaseBytes& file) {
             for (const std::uint32_t page : file.dataPages(p))
                 file.put16(file.pageOffset(page) + 22, 0xffff);
             return true;
         },
         false, false},
        {"header saying 32768-byte pages",
         [](DatabaseBytes& file) {
             file.put16(16, 32768);
             return true;
         },
         false, false},
        {"mended copy: newest transaction 2^40 on, TIP lost",
         [&](DatabaseBytes& file) {
             if (!zeroedTip(file))
                 return false;
             newestFarPastInventory(file);
             return true;
         },
         true, false},
        {"mended copy: TIP lost, file sparse to 4 GiB", zeroedTip, true, true},
    };
    std::printf("| Damage | Time | Peak memory (VmHWM) | Target | Met |\n|---|---|---|---|---|\n");
    bool allMet = true;
    // Every case starts from an unaltered load of base, so damage never carries from one case to
    // the next.
    for (const auto& c : cases) {
        {
            // Let go before the child starts: its peak memory must be its own.
            DatabaseBytes file = DatabaseBytes::load(base);
            // A failed damage or save skips the case and marks the whole run unmet, with no
            // timing.
            if (!c.damage(file) || !file.save(damaged)) {
                std::printf("| %s | - | - | - | damage not written |\n", c.name);
                allMet = false;
                continue;
            }
        }
        // Extending with truncate leaves a hole up to 4 GiB without writing bytes; a failure here
        // ends the program with status 1.
        if (c.sparse && truncate(damaged.c_str(), off_t(4) << 30) != 0)
            return 1;
        std::fprintf(stderr, "%s:\n", c.name);
        const Measured m = inChild(
            [&] { return c.mended ? mend(damaged, copy, model) : readEveryTable(damaged); });
        // Sparse cases drop the 10-second limit, since their time is expected to grow with the
        // length; the 256 MiB limit holds for every case. A child that did not succeed is never
        // met and is shown as failed rather than no.
        const bool met = m.ok && (c.sparse || m.seconds <= 10) && m.peakMiB <= 256;
        allMet = allMet && met;
        const char* verdict = met ? "yes" : m.ok ? "**no**" : "**failed**";
        std::printf("| %s | %.2f s | %.1f MiB | %s, ≤ 256 MiB | %s |\n", c.name, m.seconds,
                    m.peakMiB, c.sparse ? "linear in the length" : "≤ 10 s", verdict);
        std::remove(damaged.c_str());
    }
    return allMet ? 0 : 1;
}
