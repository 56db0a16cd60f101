/*
 * Reads every table of known format from the database's pages only to count the rows no committed
 * transaction wrote, and discards the rows themselves. Tables with such rows are printed and
 * recorded. The report always ends with a resultado line that says whether the pages could be
 * read.
 */
#include "TransactionCheck.h"

#include "DatabaseFileReader.h"
#include "FileSystem.h"

#include <memory>
#include <new>

namespace salvage {

int checkTransactionsOnPages(const std::string& database, const std::string& report,
                             std::ostream& out) {
    std::string lines;
    std::string error;
    try {
        const std::unique_ptr<recovery::DatabaseFileReader> reader =
            recovery::DatabaseFileReader::open(database, &error);
        // When open gives no reader, the text it put in error is reported below.
        if (reader) {
            out << "Conferindo nas páginas do banco as transações que gravaram cada linha ...\n";
            for (const recovery::TableInfo& table : reader->tables()) {
                if (table.name.empty() || !table.formatKnown)
                    continue;
                const recovery::TableReport rows = reader->readRows(
                    table, [](recovery::Row&&) {}, [](recovery::Row&&) {});
                if (rows.neverCommitted == 0)
                    continue;
                // With 90 committed rows and 10 never committed, this prints "10 de 100
                // linhas...".
                out << "  " << table.name << ": " << rows.neverCommitted << " de "
                    << rows.rows + rows.neverCommitted
                    << " linhas gravadas por transações que o inventário dá como não "
                       "confirmadas\n";
                lines += "tabela\t" + table.name + "\t" + std::to_string(rows.rows) + "\t" +
                         std::to_string(rows.neverCommitted) + "\n";
            }
        }
    } catch (const std::bad_alloc&) {
        error = "faltou memória";
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    if (!error.empty())
        out << "As páginas de " << database << " não puderam ser lidas (" << error << ").\n";
    lines += std::string("resultado\t") + (error.empty() ? "lido" : "não-lido") + "\n";
    // A non-empty SystemError means the new file was not written. This is the only path that
    // returns 2.
    if (const platform::SystemError written = platform::writeNewFile(report, lines)) {
        out << "Não foi possível escrever " << report << ".\n";
        return 2;
    }
    return 0;
}

} // namespace salvage
