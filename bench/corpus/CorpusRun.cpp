/*
 * Drives a whole corpus run: it gives each worker thread its own folders and tools, builds one
 * pristine database per page size in parallel, expands the plan into a flat list of copies, then
 * runs those copies in parallel. Workers share an atomic index of the next job, the progress
 * stream guarded by one mutex, and result vectors in which each job writes only its own slot. If
 * any pristine database fails, the run stops before any copy is made.
 */
#include "CorpusRun.h"

#include "DamageKinds.h"
#include "PristineDatabase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace corpus {
namespace {

// Runs work(i, worker) for i in [0, count) on `jobs` threads; worker numbers are 0 to jobs-1.
void inParallel(std::size_t count, int jobs, const std::function<void(std::size_t, int)>& work) {
    // Threads take jobs by incrementing this counter, so each index is handed out exactly once and
    // a fast thread simply takes more jobs than a slow one.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    // A jobs value below 1 still gets one thread.
    for (int worker = 0; worker < std::max(1, jobs); ++worker) {
        threads.emplace_back([&, worker] {
            // i is assigned before the comparison; once next passes count, every thread leaves its
            // loop.
            for (std::size_t i; (i = next++) < count;)
                work(i, worker);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

std::vector<FirebirdTools> toolsOfWorkers(const CorpusOptions& options) {
    std::vector<FirebirdTools> tools;
    // Each worker has its own lock, scratch and engine-log folders under worker-N; the lock folder
    // is created with mode 0700.
    for (int worker = 0; worker < std::max(1, options.jobs); ++worker) {
        const std::string base = options.workFolder + "/worker-" + std::to_string(worker);
        ::mkdir(base.c_str(), 0755);
        ::mkdir((base + "/lock").c_str(), 0700);
        ::mkdir((base + "/scratch").c_str(), 0755);
        ::mkdir((base + "/engine-log").c_str(), 0755);
        tools.emplace_back(base + "/lock", base + "/scratch", options.limits, base + "/engine-log");
    }
    return tools;
}

// The pristine databases are made with room enough for the largest.
RunLimits buildLimits(const RunLimits& limits) {
    // A zero file size becomes 4 GiB, and the timeout is 600 seconds whatever the per-tool timeout
    // in limits.
    return {limits.maxFileBytes ? limits.maxFileBytes : 4ull << 30, 600};
}

std::string copyName(const PlannedCopy& copy) {
    // For example, kind "x" at 8192-byte pages, copy 2, gives "x-8k-2"; the name is also the
    // copy's folder under copies.
    return copy.kind + '-' + std::to_string(copy.pageSize / 1024) + "k-" +
           std::to_string(copy.copy);
}

} // namespace

CorpusResults runCorpus(const CorpusOptions& options, const Repair& repair,
                        std::ostream& progress) {
    const auto started = std::chrono::steady_clock::now();
    CorpusResults results;
    ::mkdir(options.workFolder.c_str(), 0755);
    const std::vector<FirebirdTools> tools = toolsOfWorkers(options);
    const CorpusPlan& plan = options.plan;
    std::mutex lock;

    std::vector<std::unique_ptr<PristineDatabase>> pristine(plan.pageSizes.size());
    std::vector<std::string> errors(plan.pageSizes.size());
    // One job per page size runs on a worker's tools with the larger build limits; each job writes
    // only its own slots of pristine and errors.
    inParallel(plan.pageSizes.size(), options.jobs, [&](std::size_t i, int worker) {
        const int pageSize = plan.pageSizes[i];
        const auto began = std::chrono::steady_clock::now();
        pristine[i] = PristineDatabase::make(tools[worker].withLimits(buildLimits(options.limits)),
                                             options.workFolder + "/pristine-" +
                                                 std::to_string(pageSize / 1024) + 'k',
                                             pageSize, plan.scale, plan.seed, &errors[i]);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        // The lock only keeps lines on progress from interleaving.
        std::lock_guard<std::mutex> guard(lock);
        if (pristine[i])
            progress << "pristine database, " << pageSize / 1024
                     << " KB pages: " << pristine[i]->reference().rowCount() << " rows, "
                     << pristine[i]->file().bytes().size() / 1048576.0 << " MiB, " << seconds
                     << " s" << std::endl;
    });
    // Any missing database ends the run, reporting the first failing page size in plan order.
    for (std::size_t i = 0; i < pristine.size(); ++i) {
        if (!pristine[i]) {
            results.error = "pristine database of " + std::to_string(plan.pageSizes[i]) +
                            " byte pages: " + errors[i];
            return results;
        }
    }

    std::vector<PlannedCopy> planned;
    std::map<int, const PristineDatabase*> byPageSize;
    for (const DamageKind& kind : damageKinds()) {
        if (!plan.kinds.empty() &&
            std::find(plan.kinds.begin(), plan.kinds.end(), kind.name) == plan.kinds.end())
            continue;
        for (std::size_t i = 0; i < plan.pageSizes.size(); ++i) {
            // A page size with no entry in copiesPerPageSize gets one copy, and a kind gets no
            // more copies than it has variants: for example, wanting 3 with 2 variants gives
            // copies 0 and 1.
            const int wanted = i < plan.copiesPerPageSize.size() ? plan.copiesPerPageSize[i] : 1;
            const int copies = std::min(wanted, kind.variants(pristine[i]->map()));
            // A kind with nothing to damage at a page size is recorded as a note, not as an error.
            if (copies == 0)
                results.notes.push_back(kind.name + ": nothing to damage at " +
                                        std::to_string(plan.pageSizes[i] / 1024) + " KB pages");
            for (int copy = 0; copy < copies; ++copy)
                planned.push_back({kind.name, plan.pageSizes[i], copy});
            byPageSize[plan.pageSizes[i]] = pristine[i].get();
        }
    }

    ::mkdir((options.workFolder + "/copies").c_str(), 0755);
    // Sizing results first lets each job write its own slot by index, without a lock, in plan
    // order.
    results.copies.resize(planned.size());
    std::atomic<std::size_t> done{0};
    inParallel(planned.size(), options.jobs, [&](std::size_t i, int worker) {
        const PlannedCopy& copy = planned[i];
        results.copies[i] = runCopy(tools[worker], *byPageSize[copy.pageSize],
                                    *findDamageKind(copy.kind), copy.copy, repair,
                                    options.workFolder + "/copies/" + copyName(copy), options.keep);
        const CopyResult& r = results.copies[i];
        std::lock_guard<std::mutex> guard(lock);
        // done counts finished copies, so the bracketed number shows the order of completion, not
        // the order of the plan.
        progress << '[' << ++done << '/' << planned.size() << "] " << copyName(copy) << ": ";
        if (!r.error.empty())
            progress << "corpus error: " << r.error;
        else if (!r.repair.produced)
            progress << "no database (" << r.repair.note << ')';
        else
            progress << r.exactRows() << " rows exactly right, limit " << r.limitRows;
        // Seconds are rounded to the nearest whole number.
        progress << ", " << static_cast<int>(r.seconds + 0.5) << " s" << std::endl;
    });
    results.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return results;
}

} // namespace corpus
