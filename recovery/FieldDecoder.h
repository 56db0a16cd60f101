#pragma once

#include "FieldValue.h"
#include "RecordFormat.h"

#include <functional>
#include <string>
#include <vector>

namespace recovery {

// Reads a blob from its 8-byte id; the decoder asks only for fields that are blobs.
using BlobFetch = std::function<value::Blob(const unsigned char* id, std::int16_t subType)>;

// The value of one field stored at the descriptor's offset of `record`.
FieldValue decodeField(const std::string& record, const FieldDescriptor& field,
                       const BlobFetch& blobs);

// Every field of an unpacked record, by field id: NULL where the bitmap says so, and for the
// ids the format lacks. None when the record's length is not the format's.
bool decodeRecord(const std::string& record, const RecordFormat& format, const BlobFetch& blobs,
                  std::vector<FieldValue>& values);

} // namespace recovery
