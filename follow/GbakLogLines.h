#pragma once

#include <string>

namespace follow {

// Reads gbak's verbose lines (-V, in its -Y log or its output) as they come, for the table
// whose data is being copied: "gbak:    writing data for table ORDERS" (backup) or
// "gbak:restoring data for table ORDERS" (restore), as Firebird 2.5 to 5.0 write them.
class GbakLogLines {
public:
    // Any piece of the text; a line may be split across calls.
    void add(const std::string& text);
    // Empty before the first table's data and once gbak has gone past the data.
    const std::string& table() const { return table_; }

private:
    void addLine(const std::string& line);

    std::string partial_;
    std::string table_;
};

} // namespace follow
