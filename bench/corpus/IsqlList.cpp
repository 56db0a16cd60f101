/*
 * Turns isql's list-mode output into rows of column name to value, and runs statements through
 * isql to get such rows. queryList puts SET LIST ON in front of the statements and hands isql's
 * whole output to parseListOutput, which gathers field lines into a record until a blank line ends
 * it.
 */
#include "IsqlList.h"

#include <cctype>
#include <sstream>

namespace corpus {
namespace {

// The column where list mode prints a value; a field line's name is padded with spaces up to it.
constexpr std::size_t listValueColumn = 32;

// A name counts as a column only when it is made solely of upper-case letters, digits, '_' and
// '$', so mixed-case message lines are not taken for fields.
bool isColumnName(const std::string& name) {
    if (name.empty())
        return false;
    for (const char c : name) {
        if (!(std::isupper(static_cast<unsigned char>(c)) ||
              std::isdigit(static_cast<unsigned char>(c)) || c == '_' || c == '$'))
            return false;
    }
    return true;
}

} // namespace

std::vector<ListRecord> parseListOutput(const std::string& output) {
    std::vector<ListRecord> records;
    ListRecord current;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string name = line.substr(0, line.find(' '));
        // A field line has such a name followed only by spaces up to column 32 at least. For
        // example, "ID" padded to 32 columns and then "7" gives ID -> "7"; a name that reaches
        // past column 32 fails the test.
        const bool field = line.size() >= listValueColumn && isColumnName(name) &&
                           line.find_first_not_of(' ', name.size()) >= listValueColumn;
        if (!field) {
            // A blank line closes the current record; further blank lines add no empty records.
            if (line.empty() && !current.empty()) {
                records.push_back(current);
                current.clear();
            }
            continue;
        }
        // The value is everything from column 32 on, with trailing spaces trimmed; a name repeated
        // within one record overwrites the earlier value.
        std::string value = line.substr(listValueColumn);
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
        current[name] = value;
    }
    // The last record, for output that has no closing blank line.
    if (!current.empty())
        records.push_back(current);
    return records;
}

std::optional<std::vector<ListRecord>> queryList(const FirebirdTools& tools,
                                                 const std::string& database,
                                                 const std::string& statements,
                                                 std::string* error) {
    const ProcessResult run = tools.isql("SET LIST ON;\n" + statements, database);
    // *error is written without a check, so callers must pass a non-null pointer.
    if (!run.succeeded()) {
        *error = run.status() + ": " + run.output;
        return std::nullopt;
    }
    return parseListOutput(run.output);
}

} // namespace corpus
