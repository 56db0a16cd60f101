#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

// What the standalone benchmark programs share: the median of their runs and their options.
namespace bench_runs {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The value after `name` on the command line, or the fallback.
inline const char* option(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

} // namespace bench_runs
