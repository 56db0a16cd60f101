/*
 * Turns the salvage program's tab-separated report into a SalvageReport one line at a time. Each
 * line is split on tabs, and its first field picks the kind of record. Counts are read as plain
 * decimal numbers. Lines of an unknown kind, with too few fields or with unreadable counts are
 * passed over, so a partly garbled report still yields what can be read. The report counts only
 * when some line gave a result.
 */
#include "SalvageReport.h"

#include <sstream>

namespace {

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    // getline drops a trailing empty field, so "a\t\tb" gives three fields but "resultado\t" gives
    // one and is then skipped below.
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

std::optional<std::uint64_t> countOf(const std::string& text) {
    // No more than 19 digits are accepted, so stoull cannot overflow: 9999999999999999999 is below
    // the largest uint64 value. Signs, spaces and empty text give no count.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 19)
        return std::nullopt;
    return std::stoull(text);
}

} // namespace

std::optional<SalvageReport> parseSalvageReport(const std::string& text) {
    SalvageReport report;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> fields = fieldsOf(line);
        if (fields.empty())
            continue;
        if (fields[0] == "tabela" && fields.size() >= 5) {
            const auto read = countOf(fields[2]);
            const auto loaded = countOf(fields[3]);
            const auto setAside = countOf(fields[4]);
            // A row without all three counts is dropped whole rather than stored with zeros; the
            // two optional counts fall back to 0 instead.
            if (!read || !loaded || !setAside)
                continue;
            const std::optional<std::uint64_t> assumed =
                fields.size() > 6 ? countOf(fields[6]) : std::optional<std::uint64_t>(0);
            const std::optional<std::uint64_t> uncommitted =
                fields.size() > 7 ? countOf(fields[7]) : std::optional<std::uint64_t>(0);
            report.tables.push_back({fields[1], *read, *loaded, *setAside,
                                     fields.size() > 5 ? fields[5] : "", assumed.value_or(0),
                                     uncommitted.value_or(0)});
        } else if (fields[0] == "gerador" && fields.size() >= 3) {
            report.rebuiltGenerators.push_back(
                {fields[1], fields[2], fields.size() > 3 ? fields[3] : ""});
        } else if (fields[0] == "separadas" && fields.size() >= 2) {
            report.setAsideFile = fields[1];
        } else if (fields[0] == "resultado" && fields.size() >= 2) {
            report.result = fields[1];
        }
    }
    if (report.result.empty())
        return std::nullopt;
    return report;
}
