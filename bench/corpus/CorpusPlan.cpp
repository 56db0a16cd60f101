/*
 * Builds the quick plan: small scale, 4 KB pages, one copy each.
 */
#include "CorpusPlan.h"

namespace corpus {

CorpusPlan CorpusPlan::quick() {
    CorpusPlan plan;
    plan.scale = BusinessScale::quick();
    plan.pageSizes = {4096};
    plan.copiesPerPageSize = {1};
    return plan;
}

} // namespace corpus
