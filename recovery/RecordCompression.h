#pragma once

#include <cstddef>
#include <string>

// Firebird's run-length compression of records, and the differences an older record version
// is kept as. A control byte n in 1..127 is followed by n bytes taken as they are; n in
// -3..-128 by one byte repeated -n times; 0 is padding. ODS 13.1 (Firebird 5) adds -1 and -2,
// followed by a 16-bit and a 32-bit repeat count, then the byte.
namespace recovery {

// Appends the unpacked bytes to `out`; false when the input is not sound or would make
// `out` longer than `limit`.
bool unpackRecord(const unsigned char* input, std::size_t length, bool longRuns, std::size_t limit,
                  std::string& out);

// Applies differences to a copy of the newer version: n > 0 takes the next n bytes of the
// differences, n < 0 keeps -n bytes of the newer version. The result is as long as the
// differences reach; false when they are not sound or would make it longer than `limit`.
bool applyDifferences(const std::string& differences, const std::string& newer, std::string& older,
                      std::size_t limit);

} // namespace recovery
