/*
 * Decodes Firebird record compression and rebuilds older record versions from their differences.
 * Both read control bytes in turn, refuse input that runs past its end, and cap their output at
 * limit so damaged bytes cannot produce an oversized record.
 */
#include "RecordCompression.h"

#include "Bytes.h"

namespace recovery {

bool unpackRecord(const unsigned char* input, std::size_t length, bool longRuns, std::size_t limit,
                  std::string& out) {
    const unsigned char* const end = input + length;
    while (input < end) {
        const int control = static_cast<signed char>(*input++);
        // Control 0 appends nothing, so padding passes through.
        if (control >= 0) {
            if (std::size_t(end - input) < std::size_t(control) || out.size() + control > limit)
                return false;
            out.append(reinterpret_cast<const char*>(input), std::size_t(control));
            input += control;
            continue;
        }
        std::size_t repeat = std::size_t(-control);
        if (control == -1 || control == -2) {
            const std::size_t counter = control == -1 ? 2 : 4;
            // Long-run controls are refused unless the caller allows them, as are counters cut off
            // by the input's end.
            if (!longRuns || std::size_t(end - input) < counter)
                return false;
            repeat = control == -1 ? bytes::u16(input) : bytes::u32(input);
            input += counter;
        }
        // The byte to repeat must still be in the input.
        if (input >= end || out.size() + repeat > limit)
            return false;
        out.append(repeat, static_cast<char>(*input++));
    }
    return true;
}

bool applyDifferences(const std::string& differences, const std::string& newer, std::string& older,
                      std::size_t limit) {
    older = newer;
    std::size_t at = 0;
    std::size_t i = 0;
    while (i < differences.size()) {
        const int control = static_cast<signed char>(differences[i++]);
        if (control > 0) {
            if (differences.size() - i < std::size_t(control) || at + control > limit)
                return false;
            if (older.size() < at + control)
                older.resize(at + control);
            older.replace(at, std::size_t(control), differences, i, std::size_t(control));
            i += control;
            at += control;
        } else {
            at += std::size_t(-control);
        }
    }
    // A final skip past the newer version's end is refused.
    if (at > older.size())
        return false;
    older.resize(at);
    return true;
}

} // namespace recovery
