// Times the page reader reading every table of a database against `gbak -B` backing up the
// same file, each in a process of its own so that each one's peak memory is its own.
//   corrigex-page-reader-bench --database PATH [--runs N] [--gbak PATH] [--work DIR]
#include "BenchRuns.h"
#include "DatabaseFileReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench_runs::median;
using bench_runs::option;

struct Measured {
    double seconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Runs `body` in a child process; its wall time and peak resident memory (VmHWM).
template <typename Body> Measured inChild(Body body) {
    Measured m;
    std::fflush(nullptr); // a child must not write this process's buffered output again
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return m;
    m.seconds = now() - start;
    m.peakMiB = double(usage.ru_maxrss) / 1024.0;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

int readEveryTable(const std::string& database) {
    std::string error;
    const auto reader = recovery::DatabaseFileReader::open(database, &error);
    if (!reader) {
        std::fprintf(stderr, "page reader: %s\n", error.c_str());
        return 1;
    }
    std::uint64_t rows = 0, values = 0;
    for (const recovery::TableInfo& table : reader->tables())
        reader->readRows(table, [&](recovery::Row&& row) {
            ++rows;
            values += row.values.size();
        });
    std::fprintf(stderr, "page reader: %llu rows, %llu values, %llu pages read\n",
                 static_cast<unsigned long long>(rows), static_cast<unsigned long long>(values),
                 static_cast<unsigned long long>(reader->pagesRead()));
    return rows > 0 ? 0 : 1;
}

int backUp(const std::string& gbak, const std::string& database, const std::string& backup,
           const std::string& lockFolder) {
    std::remove(backup.c_str());
    setenv("FIREBIRD_LOCK", lockFolder.c_str(), 1);
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    execl(gbak.c_str(), gbak.c_str(), "-B", "-user", "SYSDBA", "-password", "masterkey",
          database.c_str(), backup.c_str(), static_cast<char*>(nullptr));
    return 127;
}

} // namespace

int main(int argc, char** argv) {
    const std::string database = option(argc, argv, "--database", "");
    const int runs = std::atoi(option(argc, argv, "--runs", "5"));
    const std::string gbak = option(argc, argv, "--gbak", "/usr/bin/gbak");
    const std::string work = option(argc, argv, "--work", "/tmp");
    if (database.empty() || runs < 1) {
        std::fprintf(stderr, "usage: %s --database PATH [--runs N] [--gbak PATH] [--work DIR]\n",
                     argv[0]);
        return 2;
    }
    const std::string backup = work + "/page-reader-bench.fbk";
    const std::string lockFolder = work + "/page-reader-bench-lock";
    mkdir(lockFolder.c_str(), 0700);
    std::vector<double> ourTimes, gbakTimes, ratios, ourPeaks, gbakPeaks;
    for (int run = 0; run < runs; ++run) {
        // The side that goes first alternates, so neither always meets a cold page cache.
        Measured ours, theirs;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (run % 2 == 0))
                ours = inChild([&] { return readEveryTable(database); });
            else
                theirs = inChild([&] { return backUp(gbak, database, backup, lockFolder); });
        }
        std::remove(backup.c_str());
        if (!ours.ok || !theirs.ok) {
            std::fprintf(stderr, "run %d failed (page reader %s, gbak %s)\n", run + 1,
                         ours.ok ? "ok" : "failed", theirs.ok ? "ok" : "failed");
            return 1;
        }
        std::printf("run %d: page reader %.2f s, %.1f MiB; gbak -B %.2f s, %.1f MiB\n", run + 1,
                    ours.seconds, ours.peakMiB, theirs.seconds, theirs.peakMiB);
        ourTimes.push_back(ours.seconds);
        gbakTimes.push_back(theirs.seconds);
        ratios.push_back(ours.seconds / theirs.seconds);
        ourPeaks.push_back(ours.peakMiB);
        gbakPeaks.push_back(theirs.peakMiB);
    }
    std::printf("\n| Measure | Runs | Page reader (median) | gbak -B (median) | Ratio median | "
                "Ratio min | Ratio max | Target | Met |\n|---|---|---|---|---|---|---|---|---|\n");
    const double ratio = median(ratios);
    std::printf("| Time | %d | %.2f s | %.2f s | %.3f× | %.3f× | %.3f× | ≤ 2× | %s |\n", runs,
                median(ourTimes), median(gbakTimes), ratio,
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), ratio <= 2 ? "yes" : "**no**");
    std::printf("| Peak memory (VmHWM) | %d | %.1f MiB | %.1f MiB | - | - | - | bounded | - |\n",
                runs, *std::max_element(ourPeaks.begin(), ourPeaks.end()),
                *std::max_element(gbakPeaks.begin(), gbakPeaks.end()));
    return 0;
}
