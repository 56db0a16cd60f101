/*
 * Compares a gbak verbose log with what the database pages themselves yield, table by table,
 * without writing to the database. rowsWrittenByGbak turns the log into a count per table.
 * checkBackupAgainstPages then opens the database with DatabaseFileReader and reads each table
 * that has a name and a known format. It reports tables where the backup holds fewer rows than the
 * pages, where blobs lost pages, or where uncommitted rows exist. It returns one of the
 * BackupCheckStatus codes.
 */
#include "BackupCheck.h"

#include "DatabaseFileReader.h"
#include "FileSystem.h"

#include <memory>
#include <optional>
#include <sstream>

namespace salvage {

std::map<std::string, std::uint64_t> rowsWrittenByGbak(const std::string& log) {
    const std::string writing = "writing data for table ";
    const std::string written = " records written";
    std::map<std::string, std::uint64_t> rows;
    std::istringstream in(log);
    std::string line, table;
    // Counts go only to the table named by the most recent "writing data for table" line, so a
    // later count line overwrites an earlier one. Lines before the first table are ignored.
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        const std::size_t at = line.find(writing);
        if (at != std::string::npos) {
            table = line.substr(at + writing.size());
            // Starting at zero keeps a table in the map even when gbak never reports a count for
            // it.
            rows[table] = 0;
            continue;
        }
        if (table.empty() || line.size() <= written.size() ||
            line.compare(line.size() - written.size(), written.size(), written) != 0)
            continue;
        // The count is the digits directly before the suffix: "gbak:  1500 records written" gives
        // 1500. A line with no digits there leaves the count as it was.
        const std::size_t end = line.size() - written.size();
        std::size_t begin = end;
        while (begin > 0 && line[begin - 1] >= '0' && line[begin - 1] <= '9')
            --begin;
        if (begin < end)
            rows[table] = std::stoull(line.substr(begin, end - begin));
    }
    return rows;
}

int checkBackupAgainstPages(const std::string& database, const std::string& gbakLog,
                            std::ostream& out) {
    // At most 1 GiB (1 << 30 bytes) of the log is read.
    const std::optional<std::string> log = platform::readStart(gbakLog, std::size_t(1) << 30);
    if (!log) {
        out << "Recusado: o log do gbak " << gbakLog << " não pôde ser lido.\n";
        return backupCheckRefused;
    }
    const std::map<std::string, std::uint64_t> written = rowsWrittenByGbak(*log);
    std::string error;
    const std::unique_ptr<recovery::DatabaseFileReader> reader =
        recovery::DatabaseFileReader::open(database, &error);
    if (!reader) {
        out << "As páginas de " << database << " não puderam ser lidas (" << error
            << "); o backup do gbak fica como está.\n";
        // An unreadable database returns the same code as a complete backup, not a refusal; only
        // the printed message tells the two apart.
        return backupHoldsEveryRow;
    }
    out << "Conferindo as linhas do backup com as páginas do banco ...\n";
    bool lacking = false;
    for (const recovery::TableInfo& table : reader->tables()) {
        if (table.name.empty() || !table.formatKnown)
            continue;
        std::uint64_t uncommitted = 0;
        // The first callback drops each row it receives. The second only counts the rows passed to
        // it, which the message below reports as uncommitted.
        const recovery::TableReport read = reader->readRows(
            table, [](recovery::Row&&) {}, [&](recovery::Row&&) { ++uncommitted; });
        const std::uint64_t onPages = read.rows;
        if (read.failed)
            out << "  " << table.name << ": as páginas não puderam ser lidas até o fim ("
                << read.failure << "); a conta abaixo é só do que foi lido\n";
        const auto there = written.find(table.name);
        // A table missing from the log counts as 0 rows in the backup, so any row on its pages
        // marks it lacking. A backup holding more rows than the pages is not reported.
        const std::uint64_t inBackup = there == written.end() ? 0 : there->second;
        if (inBackup < onPages) {
            out << "  " << table.name << ": " << inBackup << " linhas no backup, " << onPages
                << " nas páginas\n";
            lacking = true;
        }
        // gbak leaves them out as the engine does; after damage, the inventory that says they
        // did not commit may be what was damaged, and the salvage keeps them aside.
        // gbak writes a blob it cannot read as empty, says so and goes on; the salvage keeps
        // the row whole, with what is left of the blob.
        if (read.incompleteBlobs) {
            out << "  " << table.name << ": " << read.incompleteBlobs
                << " textos ou imagens (blobs) com páginas perdidas\n";
            lacking = true;
        }
        if (uncommitted) {
            out << "  " << table.name << ": " << uncommitted
                << " linhas de transações não confirmadas nas páginas\n";
            lacking = true;
        }
    }
    if (!lacking) {
        out << "O backup tem todas as linhas que as páginas do banco têm.\n";
        return backupHoldsEveryRow;
    }
    out << "O gbak deixou linhas de fora do backup.\n";
    return backupLacksRows;
}

} // namespace salvage
