#pragma once

#include "RecordVersions.h"

#include <functional>
#include <string>

namespace recovery {

class PageMap;

// What a scan could not read: a data page of the relation, or a slot of one, and why; or
// damage it read past, losing nothing, told.
struct ScanLoss {
    enum class Kind { Page, Slot, Told };
    Kind kind = Kind::Slot;
    RecordPlace place;
    std::string why;
};

// Every record of a relation, found on the data pages that name the relation in their
// header, in the order of their pages' sequence and slots. Slots that hold fragments, older
// versions or blobs are passed over: they are reached from the records they belong to. What
// cannot be read goes to `onLoss`: pages that cannot be read (or that the relation's pointer
// pages list but are not its data pages), slots that point outside their page or at zeros.
void scanRelation(StoredRecordReader& reader, const TransactionStates& states, const PageMap& map,
                  std::uint16_t relation,
                  const std::function<void(RecordPlace, const VisibleVersion&)>& onRecord,
                  const std::function<void(const ScanLoss&)>& onLoss = nullptr);

} // namespace recovery
