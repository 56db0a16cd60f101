#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

// Whether a backup gbak called complete holds every row the database's pages hold: gbak skips
// the records it takes as damaged (gfix -mend marks them so) and still ends with 0.
namespace salvage {

enum BackupCheckStatus {
    backupHoldsEveryRow = 0, // or the pages could not be read, which the output says
    backupLacksRows = 1,
    backupCheckRefused = 2,
};

// The rows written per table, by the last "N records written" after "writing data for table
// T" of gbak's verbose log.
std::map<std::string, std::uint64_t> rowsWrittenByGbak(const std::string& log);

// conferir: <banco> <log do gbak>. Never writes to the database.
int checkBackupAgainstPages(const std::string& database, const std::string& gbakLog,
                            std::ostream& out);

} // namespace salvage
