#pragma once

#include <ostream>
#include <string>
#include <vector>

// The second chance of a repair whose gbak failed: a database, or a backup, made of every row
// the page reader gets and the declared constraints accept; the rows refused kept aside.
namespace salvage {

enum ExitStatus {
    everyRowLoaded = 0,
    someRowsSetAside = 1, // the database or backup is made
    refused = 2,          // nothing written
    failed = 3,           // nothing made; the work files removed
};

struct Options {
    std::string user;
    std::string password; // from the environment only
    int pageSize = 0;     // 0: the backup's
    std::string setAside; // empty: beside the result, named for it
    std::string report;   // empty: none
    // restaurar: what is at <banco> (an unfinished gbak -R) goes aside first, not refused.
    bool moveAsideExisting = false;
};

// restaurar: <Backup.gbk> <banco>, when gbak -R of the backup failed.
int restoreBackup(const Options& options, const std::string& backup, const std::string& database,
                  std::ostream& out);
// backup: <banco> <Backup.gbk>, when gbak -B of the database failed; never writes to it.
int backupDatabase(const Options& options, const std::string& database, const std::string& backup,
                   std::ostream& out);

// The command line after the program's name: "restaurar ..." or "backup ...". The password is
// the ToolPassword of the environment.
int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out);

// <folder>/<name without its extension>.linhas-separadas.fdb; a run takes .2.fdb, .3.fdb... when
// that one exists, unless -separadas names the file.
std::string defaultSetAsidePath(const std::string& result);

} // namespace salvage
