#pragma once

#include "Measure.h"

#include <vector>

namespace bench {

class XWatch;

std::vector<Row> startupBench(const Options& options, XWatch& x, int runs);
std::vector<Row> consoleBench(const Options& options, XWatch& x);
// One row per size, then the growth from the first size to the last.
std::vector<Row> repairBench(const Options& options, XWatch& x);

} // namespace bench
