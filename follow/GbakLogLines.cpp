/*
 * Splits text fed in pieces into lines and tracks, from gbak's lines, which table's data is being
 * written or restored. Each complete line goes to addLine. A line marking a table's data sets
 * table_ to its name made printable; record-count lines leave it alone, and any other gbak line
 * clears it. Lines not starting with "gbak:" are ignored.
 */
#include "GbakLogLines.h"

#include <cctype>
#include <cstddef>

namespace follow {

namespace {

// Table names come from the database: bytes that are not UTF-8 show as '?', control
// characters not at all.
std::string shownName(const std::string& name) {
    std::string shown;
    // Stops once 128 bytes are shown; a last multi-byte character can take it to 131.
    for (std::size_t i = 0; i < name.size() && shown.size() < 128;) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Sequence length from the lead byte: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4;
        // continuation bytes and 0xF8 and above give 0.
        std::size_t length = c < 0x80           ? 1
                             : (c >> 5) == 0x6  ? 2
                             : (c >> 4) == 0xE  ? 3
                             : (c >> 3) == 0x1E ? 4
                                                : 0;
        // Each following byte must be present and of the form 10xxxxxx; otherwise only the lead
        // byte becomes '?' and the scan resumes at the next byte.
        for (std::size_t k = 1; length > 1 && k < length; ++k)
            if (i + k >= name.size() || (static_cast<unsigned char>(name[i + k]) >> 6) != 0x2)
                length = 0;
        if (length == 0) {
            shown += '?';
            ++i;
        } else if (length == 1 && c < 0x20) {
            ++i;
        } else {
            shown.append(name, i, length);
            i += length;
        }
    }
    return shown;
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

bool isRecordCount(const std::string& message) {
    std::size_t i = 0;
    while (i < message.size() && std::isdigit(static_cast<unsigned char>(message[i])))
        ++i;
    // Needs at least one digit and then exactly " records ": "10000 records written" matches,
    // while "records written" does not.
    return i > 0 && message.compare(i, 9, " records ") == 0;
}

} // namespace

void GbakLogLines::add(const std::string& text) {
    partial_ += text;
    std::size_t start = 0;
    // Each line is handed on without its '\n'; a '\r' from CRLF stays in it and is removed by
    // trimmed.
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1)
        addLine(partial_.substr(start, end - start));
    // Only the unfinished tail is kept for the next call.
    partial_.erase(0, start);
    // A runaway line without an end is not gbak's; it is not kept whole.
    if (partial_.size() > 4096)
        partial_.clear();
}

void GbakLogLines::addLine(const std::string& line) {
    const std::string prefix = "gbak:";
    // Lines from other sources in the same log leave the table as it is.
    if (line.compare(0, prefix.size(), prefix) != 0)
        return;
    const std::string message = trimmed(line.substr(prefix.size()));
    // "10000 records written" belongs to the table named before it.
    if (isRecordCount(message))
        return;
    // The message was trimmed, so the backup line's leading spaces do not stop a match.
    for (const std::string marker : {"writing data for table ", "restoring data for table "}) {
        if (message.compare(0, marker.size(), marker) == 0) {
            std::string name = trimmed(message.substr(marker.size()));
            // A quoted name such as "ORDERS" loses its quotes; a lone '"' is kept as it is.
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            table_ = shownName(name);
            return;
        }
    }
    // Any other gbak message, such as one that follows the data, clears the table.
    table_.clear();
}

} // namespace follow
