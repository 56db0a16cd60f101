// Times Passo 3's `gbak -G -V -Y LOG -B` alone against the same line run through the follower
// (corrigex-acompanhar --lidos DB --log LOG -- gbak ...), in alternated pairs, and the
// follower's own processor time; with --restore, Passo 4's `gbak -R -V` likewise.
//   corrigex-follower-bench --database PATH --follower PATH [--runs N] [--gbak PATH]
//                           [--work DIR] [--restore]
#include "BenchRuns.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench_runs::median;
using bench_runs::option;

struct Measured {
    double seconds = 0;
    double followerCpuSeconds = 0; // the follower's own, without gbak's
    int lines = 0;                 // lines the follower printed
    bool ok = false;
};

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The time a process that ended, and is not reaped yet, spent on a processor, its own and not
// its children's, in nanoseconds (schedstat's first field; the follower has one thread).
double ownCpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long nanoseconds = 0;
    file >> nanoseconds;
    return double(nanoseconds) / 1e9;
}

int countLines(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    int lines = 0;
    while (std::getline(file, line))
        ++lines;
    return lines;
}

Measured run(std::vector<std::string> words, const std::string& output, bool follower) {
    Measured m;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 1);
        ::dup2(file, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    siginfo_t info{};
    if (pid < 0 || ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0)
        return m;
    m.seconds = now() - start;
    if (follower)
        m.followerCpuSeconds = ownCpuSeconds(pid);
    int status = 0;
    ::waitpid(pid, &status, 0);
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m.lines = countLines(output);
    return m;
}

bool flag(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

struct Step {
    std::string name;
    std::string measured; // the file the follower is told gbak reads
    std::string log;      // gbak's -Y log, or empty
    std::vector<std::string> gbakArguments;
    std::vector<std::string> outputs; // removed before each run: gbak will not overwrite them
};

// The step's row of the table, or empty when a run failed.
std::string measure(const Step& step, int runs, const std::string& gbak,
                    const std::string& follower, const std::string& work) {
    std::vector<double> alone, followed, ratios, cpu, cpuShares;
    int lines = 0;
    std::vector<std::string> plain{gbak};
    plain.insert(plain.end(), step.gbakArguments.begin(), step.gbakArguments.end());
    std::vector<std::string> through{follower, "--lidos", step.measured};
    if (!step.log.empty())
        through.insert(through.end(), {"--log", step.log});
    through.push_back("--");
    through.insert(through.end(), plain.begin(), plain.end());
    for (int r = 0; r < runs; ++r) {
        Measured ours, theirs;
        // The side that goes first alternates, so neither always meets a cold page cache.
        for (int side = 0; side < 2; ++side) {
            for (const std::string& file : step.outputs)
                std::remove(file.c_str());
            ::sync();
            if ((side == 0) == (r % 2 == 0))
                ours = run(through, work + "/follower-output.txt", true);
            else
                theirs = run(plain, work + "/gbak-output.txt", false);
        }
        if (!ours.ok || !theirs.ok) {
            std::fprintf(stderr, "%s, run %d failed (through the follower %s, alone %s)\n",
                         step.name.c_str(), r + 1, ours.ok ? "ok" : "failed",
                         theirs.ok ? "ok" : "failed");
            return {};
        }
        std::printf("%s, run %d: alone %.2f s; through the follower %.2f s, its own processor "
                    "time %.1f ms, %d lines\n",
                    step.name.c_str(), r + 1, theirs.seconds, ours.seconds,
                    1000 * ours.followerCpuSeconds, ours.lines);
        alone.push_back(theirs.seconds);
        followed.push_back(ours.seconds);
        ratios.push_back(ours.seconds / theirs.seconds);
        cpu.push_back(ours.followerCpuSeconds);
        cpuShares.push_back(ours.followerCpuSeconds / ours.seconds);
        lines = ours.lines;
    }
    char row[512];
    std::snprintf(row, sizeof row,
                  "| %s | %d | %.2f s | %.2f s | %.3f× | %.3f× | %.3f× | %.1f ms | %.3f%% | %d |\n",
                  step.name.c_str(), runs, median(alone), median(followed), median(ratios),
                  *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()), 1000 * median(cpu),
                  100 * median(cpuShares), lines);
    return row;
}

} // namespace

int main(int argc, char** argv) {
    const std::string database = option(argc, argv, "--database", "");
    const std::string follower = option(argc, argv, "--follower", "");
    const int runs = std::atoi(option(argc, argv, "--runs", "5"));
    const std::string gbak = option(argc, argv, "--gbak", "/usr/bin/gbak");
    const std::string work = option(argc, argv, "--work", "/tmp");
    if (database.empty() || follower.empty() || runs < 1) {
        std::fprintf(stderr,
                     "usage: %s --database PATH --follower PATH [--runs N] [--gbak PATH] "
                     "[--work DIR] [--restore]\n",
                     argv[0]);
        return 2;
    }
    const std::string backup = work + "/follower-bench.gbk";
    const std::string log = work + "/follower-bench.log";
    const std::string restored = work + "/follower-bench-restored.fdb";
    std::vector<Step> steps{{"Passo 3, gbak -G -V -Y LOG -B",
                             database,
                             log,
                             {"-G", "-V", "-Y", log, "-B", "-user", "root", database, backup},
                             {backup, log}}};
    if (flag(argc, argv, "--restore"))
        steps.push_back({"Passo 4, gbak -R -V -P 4096",
                         backup,
                         "",
                         {"-R", "-V", "-P", "4096", "-user", "root", backup, restored},
                         {restored}});
    std::string table = "\n| Step | Runs | gbak alone (median) | Through the follower (median) "
                        "| Ratio median | Ratio min | Ratio max | Follower's processor time "
                        "(median) | Its share of the step | Lines |\n"
                        "|---|---|---|---|---|---|---|---|---|---|\n";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string row = measure(steps[i], runs, gbak, follower, work);
        if (row.empty())
            return 1;
        table += row;
        // The restore's backup: one made afresh.
        if (i == 0 && steps.size() > 1) {
            std::remove(backup.c_str());
            std::remove(log.c_str());
            run({gbak, "-G", "-B", "-user", "root", database, backup}, work + "/gbak-output.txt",
                false);
        }
    }
    std::remove(restored.c_str());
    std::remove(backup.c_str());
    std::remove(log.c_str());
    std::printf("%s", table.c_str());
    return 0;
}
