#pragma once

#include <ostream>
#include <string>

namespace salvage {

// inventario: <banco> <ARQUIVO>. Counts, table by table on the database's own pages, the rows no
// version of which a transaction the inventory calls committed wrote: where the inventory was
// damaged, they may be committed rows the engine no longer sees. Writes a new ARQUIVO of
// "tabela<TAB>NOME<TAB>confirmadas<TAB>não-confirmadas" lines, for the tables that have such
// rows, and a last "resultado<TAB>lido|não-lido" line. Never writes to the database; 0 unless
// ARQUIVO cannot be written.
int checkTransactionsOnPages(const std::string& database, const std::string& report,
                             std::ostream& out);

} // namespace salvage
