#pragma once

#include "RecordVersions.h"

#include <functional>

namespace recovery {

class PageMap;

// Every record of a relation, found on the data pages that name the relation in their
// header, in the order of their pages' sequence and slots. Slots that hold fragments, older
// versions or blobs are passed over: they are reached from the records they belong to.
void scanRelation(StoredRecordReader& reader, const TransactionStates& states, const PageMap& map,
                  std::uint16_t relation,
                  const std::function<void(RecordPlace, const VisibleVersion&)>& onRecord);

} // namespace recovery
