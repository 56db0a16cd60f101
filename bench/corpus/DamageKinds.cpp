/*
 * Builds a fixed catalogue of ways to damage a copy of a sound Firebird database, and applies one
 * of them to that copy's bytes. Each DamageKind pairs a name and summary with a variant count and
 * an apply function. The apply function reads page locations from DatabaseMap, draws its choices
 * from CopyChoices and writes every change through DamageEditor, which records it in the Damage.
 * damageCopy seeds CopyChoices from the kind name, the page size and the copy number, so the same
 * three inputs always pick the same pages and bytes. An apply function that finds nothing to
 * damage returns false, and damageCopy turns that into an error instead of a Damage.
 */
#include "DamageKinds.h"

#include "BusinessTables.h"
#include "OdsLayout.h"

#include <algorithm>
#include <climits>

namespace corpus {
namespace {

const std::string orders = "ORDERS";
const std::string items = "ORDER_ITEMS";
// Variant count for kinds that draw pages or bytes at random rather than walking a fixed list, so
// callers can ask for as many copies as they like.
constexpr int manyVariants = INT_MAX;

// The table a kind that damages one of the two big ones damages in this turn.
std::string bigTable(int turn) {
    // Even turns damage ORDERS and odd turns ORDER_ITEMS, so consecutive copies of one kind
    // alternate between the two tables.
    return turn % 2 == 0 ? orders : items;
}

// Joins page numbers with ", ", as in "4, 9, 17"; an empty list gives an empty string.
std::string pageList(const std::vector<std::uint32_t>& pages) {
    std::string text;
    for (const std::uint32_t page : pages)
        text += (text.empty() ? "" : ", ") + std::to_string(page);
    return text;
}

// Fills *why with the reason and returns false, so an apply function can return its result
// directly; damageCopy then reports it as "kind-name: the database has no ...".
bool nothingToDamage(std::string* why, const std::string& what) {
    *why = "the database has no " + what;
    return false;
}

int many(const DatabaseMap&) {
    return manyVariants;
}

int one(const DatabaseMap&) {
    return 1;
}

// Makes one kind per page count: 1 gives "data-page-zeroed", and 3 gives "3-data-pages-zeroed"
// with a summary that ends in "pages".
DamageKind zeroedDataPages(int count) {
    const std::string name =
        count == 1 ? "data-page-zeroed" : std::to_string(count) + "-data-pages-zeroed";
    return {name,
            std::to_string(count) + " data page" + (count == 1 ? "" : "s") +
                " of ORDERS or ORDER_ITEMS zeroed",
            {ods::dataPage},
            many,
            [count](const DatabaseMap& map, CopyChoices& choose, DamageEditor& edit,
                    std::string* what) {
                const std::string table = bigTable(choose.turn());
                const std::vector<std::uint32_t> pages =
                    choose.pick(map.dataPages(table), static_cast<std::size_t>(count));
                // If fewer than count pages come back, the kind reports failure before zeroing
                // anything, so the copy is never left partly damaged.
                if (pages.size() < static_cast<std::size_t>(count))
                    return nothingToDamage(what, std::to_string(count) + " data pages of " + table);
                for (const std::uint32_t page : pages)
                    edit.zeroPage(page);
                *what = "zeroed data page" + std::string(count == 1 ? " " : "s ") +
                        pageList(pages) + " of " + table;
                return true;
            }};
}

// The record's bytes: (offset, length) of a line of a data page.
std::pair<unsigned, unsigned> lineOf(const std::string& page, unsigned line) {
    // Line-index entries follow one another from dataLinesAt, dataLineSize bytes apples; each
    // holds a 16-bit record offset and, 2 bytes further on, a 16-bit length.
    const std::size_t slot = ods::dataLinesAt + ods::dataLineSize * line;
    return {ods::readU16(page, slot), ods::readU16(page, slot + 2)};
}

bool flipRecordBytes(const DatabaseMap& map, CopyChoices& choose, DamageEditor& edit,
                     std::string* what) {
    const std::string table = bigTable(choose.turn());
    // Picks up to 5 pages; an empty result is the only failure, so a table with fewer data pages
    // still gets damaged on those it has.
    const std::vector<std::uint32_t> pages = choose.pick(map.dataPages(table), 5);
    if (pages.empty())
        return nothingToDamage(what, "data pages of " + table);
    std::string records;
    for (const std::uint32_t page : pages) {
        // Reads the page as the editor currently holds it, so the line count and index come from
        // the copy being damaged.
        const std::string bytes = edit.page(page);
        const unsigned count = ods::readU16(bytes, ods::dataCountAt);
        // A random line among the page's count of lines.
        const unsigned line = static_cast<unsigned>(choose.below(count));
        const auto [offset, length] = lineOf(bytes, line);
        // An empty line has no bytes to invert; that page is skipped and left out of the
        // description.
        if (length == 0)
            continue;
        // Three bytes of the record, its header included.
        for (int i = 0; i < 3; ++i)
            edit.invertByte(page, offset + static_cast<unsigned>(choose.below(length)));
        // Each damaged record is listed as page/line, for example "12/3, 40/0".
        records +=
            (records.empty() ? "" : ", ") + std::to_string(page) + '/' + std::to_string(line);
    }
    *what = "inverted 3 bytes in each of the records (page/line) " + records + " of " + table;
    return true;
}

bool tornWrite(const DatabaseMap& map, CopyChoices& choose, DamageEditor& edit, std::string* what) {
    const std::string table = bigTable(choose.turn());
    const std::vector<std::uint32_t> pages = choose.pick(map.dataPages(table), 1);
    if (pages.empty())
        return nothingToDamage(what, "data pages of " + table);
    // The write reached the disk up to its middle; the rest of the page never came.
    edit.zero(pages[0], edit.pageSize() / 2, edit.pageSize() / 2);
    *what = "zeroed the second half of data page " + pageList(pages) + " of " + table;
    return true;
}

// Lists the ORDERS pointer pages first, then the ORDER_ITEMS ones; the pointer-page-zeroed kind
// also uses the length of this list as its variant count.
std::vector<std::uint32_t> pointerPagesOfBigTables(const DatabaseMap& map) {
    std::vector<std::uint32_t> pages = map.pointerPages(orders);
    const std::vector<std::uint32_t> more = map.pointerPages(items);
    pages.insert(pages.end(), more.begin(), more.end());
    return pages;
}

bool zeroPointerPage(const DatabaseMap& map, CopyChoices& choose, DamageEditor& edit,
                     std::string* what) {
    // The candidate comes from the combined list of both tables, so the relation is taken from the
    // page itself rather than from bigTable.
    const std::vector<std::uint32_t> pages = choose.itemOfCopy(pointerPagesOfBigTables(map));
    if (pages.empty())
        return nothingToDamage(what, "pointer pages of ORDERS or ORDER_ITEMS");
    edit.zeroPage(pages[0]);
    *what = "zeroed pointer page " + pageList(pages) + " of relation " +
            std::to_string(map.file().relationOf(pages[0]));
    return true;
}

bool flipPointerPage(const DatabaseMap& map, CopyChoices& choose, DamageEditor& edit,
                     std::string* what) {
    const std::vector<std::uint32_t> pages = choose.pick(pointerPagesOfBigTables(map), 1);
    if (pages.empty())
        return nothingToDamage(what, "pointer pages of ORDERS or ORDER_ITEMS");
    // In its vector of data page numbers.
    const unsigned slots = map.file().u16(pages[0], ods::pointerCountAt);
    std::vector<std::uint32_t> offsets;
    // Every byte of the 4-byte page numbers is a candidate: 10 slots give the 40 offsets from
    // pointerPagesAt to pointerPagesAt + 39.
    for (unsigned at = ods::pointerPagesAt; at < ods::pointerPagesAt + 4 * slots; ++at)
        offsets.push_back(at);
    for (const std::uint32_t offset : choose.pick(offsets, 16))
        edit.invertByte(pages[0], offset);
    *what = "inverted 16 bytes of the data page numbers on pointer page " + pageList(pages) +
            " of relation " + std::to_string(map.file().relationOf(pages[0]));
    return true;
}

// Has exactly two variants, one per big table, and the turn chooses between them.
bool zeroIndexRoot(const DatabaseMap& map, CopyChoices& choose, DamageEditor& edit,
                   std::string* what) {
    const std::string table = bigTable(choose.turn());
    const std::optional<std::uint32_t> root = map.indexRoot(table);
    if (!root)
        return nothingToDamage(what, "index root page of " + table);
    edit.zeroPage(*root);
    *what = "zeroed index root page " + std::to_string(*root) + " of " + table;
    return true;
}

bool zeroBtreePages(const DatabaseMap& map, CopyChoices& choose, DamageEditor& edit,
                    std::string* what) {
    // Pools the b-tree pages of both tables, so the 3 zeroed pages may belong to either table or
    // to both; each is described with the relation and index read from it.
    std::vector<std::uint32_t> candidates = map.btreePages(orders);
    const std::vector<std::uint32_t> more = map.btreePages(items);
    candidates.insert(candidates.end(), more.begin(), more.end());
    const std::vector<std::uint32_t> pages = choose.pick(candidates, 3);
    if (pages.size() < 3)
        return nothingToDamage(what, "3 b-tree pages of ORDERS and ORDER_ITEMS");
    std::string which;
    for (const std::uint32_t page : pages) {
        edit.zeroPage(page);
        which += (which.empty() ? "" : ", ") + std::to_string(page) + " (relation " +
                 std::to_string(map.file().relationOf(page)) + ", index " +
                 std::to_string(map.file().indexOf(page)) + ')';
    }
    *what = "zeroed b-tree pages " + which;
    return true;
}

bool zeroBlobPages(const DatabaseMap& map, CopyChoices& choose, DamageEditor& edit,
                   std::string* what) {
    // Blob pages are found through the DOCUMENTS rows' footprints; at least two are needed.
    const std::vector<std::uint32_t> pages = choose.pick(map.blobPages("DOCUMENTS"), 2);
    if (pages.size() < 2)
        return nothingToDamage(what, "2 blob pages of DOCUMENTS");
    for (const std::uint32_t page : pages)
        edit.zeroPage(page);
    *what = "zeroed blob pages " + pageList(pages) + " of DOCUMENTS";
    return true;
}

bool flipBlobPages(const DatabaseMap& map, CopyChoices& choose, DamageEditor& edit,
                   std::string* what) {
    const std::vector<std::uint32_t> pages = choose.pick(map.blobPages("DOCUMENTS"), 2);
    if (pages.size() < 2)
        return nothingToDamage(what, "2 blob pages of DOCUMENTS");
    for (const std::uint32_t page : pages) {
        // In the blob's own bytes.
        const unsigned length = map.file().u16(page, ods::blobPageLengthAt);
        std::vector<std::uint32_t> offsets;
        for (unsigned at = ods::blobPageDataAt; at < ods::blobPageDataAt + length; ++at)
            offsets.push_back(at);
        for (const std::uint32_t offset : choose.pick(offsets, 16))
            edit.invertByte(page, offset);
    }
    *what = "inverted 16 bytes of the data on blob pages " + pageList(pages) + " of DOCUMENTS";
    return true;
}

// Builds a kind that zeroes one data page of a system relation; its variant count is that
// relation's number of data pages.
DamageKind systemDataPage(const std::string& relation, const std::string& kindName) {
    return {kindName,
            "a data page of " + relation + " zeroed",
            {ods::dataPage},
            [relation](const DatabaseMap& map) {
                return static_cast<int>(map.dataPages(relation).size());
            },
            [relation](const DatabaseMap& map, CopyChoices& choose, DamageEditor& edit,
                       std::string* what) {
                // Zeroes the single page itemOfCopy returns, with the full list of the relation's
                // data pages as its candidates.
                const std::vector<std::uint32_t> pages = choose.itemOfCopy(map.dataPages(relation));
                if (pages.empty())
                    return nothingToDamage(what, "data pages of " + relation);
                edit.zeroPage(pages[0]);
                *what = "zeroed data page " + pageList(pages) + " of " + relation;
                return true;
            }};
}

// Takes no choices, so all of its copies are the same; its variant count is one.
bool zeroSystemIndexRoot(const DatabaseMap& map, CopyChoices&, DamageEditor& edit,
                         std::string* what) {
    const std::optional<std::uint32_t> root = map.indexRoot("RDB$INDICES");
    if (!root)
        return nothingToDamage(what, "index root page of RDB$INDICES");
    edit.zeroPage(*root);
    *what = "zeroed index root page " + std::to_string(*root) + " of RDB$INDICES";
    return true;
}

// Zeroes the lowest-numbered page of the type that still carries its own page number, because
// DatabaseMap::pagesOfType drops stale pages.
bool zeroFirstOfType(const DatabaseMap& map, DamageEditor& edit, unsigned char type,
                     const std::string& name, std::string* what) {
    const std::vector<std::uint32_t> pages = map.pagesOfType(type);
    if (pages.empty())
        return nothingToDamage(what, name);
    edit.zeroPage(pages[0]);
    *what = "zeroed " + name + ' ' + std::to_string(pages[0]);
    return true;
}

bool flipTransactionBits(const DatabaseMap& map, CopyChoices& choose, DamageEditor& edit,
                         std::string* what) {
    const std::vector<std::uint32_t> pages = map.pagesOfType(ods::transactionInventoryPage);
    if (pages.empty())
        return nothingToDamage(what, "transaction inventory page");
    // Two bits among those of the transactions the database has seen, on the first page.
    const std::uint32_t next = map.file().u32(0, ods::headerNextTransactionAt);
    std::vector<std::uint32_t> bits;
    // Each transaction has two bits, 2t and 2t+1. Transaction 5's high bit is bit 11, which is
    // byte tipTransactionsAt + 1, bit 3.
    for (std::uint32_t transaction = 0; transaction < next; ++transaction) {
        bits.push_back(2 * transaction);
        bits.push_back(2 * transaction + 1);
    }
    std::string which;
    for (const std::uint32_t bit : choose.pick(bits, 2)) {
        edit.flipBit(pages[0], static_cast<std::uint32_t>(ods::tipTransactionsAt + bit / 8),
                     bit % 8);
        which += (which.empty() ? "" : " and ") + std::string("the ") + (bit % 2 ? "high" : "low") +
                 " bit of transaction " + std::to_string(bit / 2);
    }
    *what = "flipped " + which + " on transaction inventory page " + std::to_string(pages[0]);
    return true;
}

bool scrambleOldestTransactions(const DatabaseMap&, CopyChoices& choose, DamageEditor& edit,
                                std::string* what) {
    // Each field gets a full-range 32-bit value, drawn separately, so the three need not keep any
    // order among themselves.
    const std::uint32_t oldest = static_cast<std::uint32_t>(choose.below(1ull << 32));
    const std::uint32_t active = static_cast<std::uint32_t>(choose.below(1ull << 32));
    const std::uint32_t snapshot = static_cast<std::uint32_t>(choose.below(1ull << 32));
    edit.writeU32(0, ods::headerOldestTransactionAt, oldest);
    edit.writeU32(0, ods::headerOldestActiveAt, active);
    edit.writeU32(0, ods::headerOldestSnapshotAt, snapshot);
    *what = "header's oldest interesting, active and snapshot transactions set to " +
            std::to_string(oldest) + ", " + std::to_string(active) + ", " +
            std::to_string(snapshot);
    return true;
}

bool zeroHeader(const DatabaseMap&, CopyChoices&, DamageEditor& edit, std::string* what) {
    edit.zeroPage(0);
    *what = "zeroed the header page";
    return true;
}

bool zeroPageInventory(const DatabaseMap&, CopyChoices&, DamageEditor& edit, std::string* what) {
    edit.zeroPage(1); // the first page inventory page is always page 1
    *what = "zeroed page inventory page 1";
    return true;
}

bool truncateFile(const DatabaseMap& map, CopyChoices& choose, DamageEditor& edit,
                  std::string* what) {
    // Between a quarter and 95 % of the file, at a 512-byte sector, as an interrupted copy
    // leaves it.
    const std::uint64_t size = map.file().bytes().size();
    const std::uint64_t sectors = size / 512;
    // A file of 1600 sectors gives a range that starts at 400 and spans 1520 - 400 = 1120 sectors.
    // The cut then falls between sector 400 and sector 1519, which is byte 204800 to byte 777728.
    const std::uint64_t cut = (sectors / 4 + choose.below(sectors * 95 / 100 - sectors / 4)) * 512;
    edit.truncate(cut);
    *what = "cut to " + std::to_string(cut) + " of " + std::to_string(size) + " bytes (page " +
            std::to_string(cut / map.pageSize()) + ")";
    return true;
}

bool misdirectedWrite(const DatabaseMap& map, CopyChoices& choose, DamageEditor& edit,
                      std::string* what) {
    const std::string table = bigTable(choose.turn());
    // One data page of the big table chosen for this turn is the source.
    const std::vector<std::uint32_t> sources = choose.pick(map.dataPages(table), 1);
    std::vector<std::uint32_t> targets;
    // Any data page of any business table can be the target, except the source page itself.
    for (const Table& user : businessTables()) {
        for (const std::uint32_t page : map.dataPages(user.name)) {
            if (sources.empty() || page != sources[0])
                targets.push_back(page);
        }
    }
    const std::vector<std::uint32_t> target = choose.pick(targets, 1);
    if (sources.empty() || target.empty())
        return nothingToDamage(what, "two data pages");
    // The newer content of the source page went to the target instead; the source keeps its
    // own (here the same, as the copy has no older one).
    edit.overwritePage(target[0], edit.page(sources[0]));
    *what = "data page " + pageList(sources) + " of " + table + " written over data page " +
            pageList(target) + " of relation " + std::to_string(map.file().relationOf(target[0]));
    return true;
}

// Mixes the page size into the upper half of the value and the copy number through a
// multiplication. Copies of one kind therefore differ from one another, and so do runs with
// different page sizes, while identical inputs always give the same seed.
std::uint64_t seedOf(const std::string& kind, std::uint32_t pageSize, int copy) {
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (const char c : kind)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash ^ (std::uint64_t(pageSize) << 32) ^ (std::uint64_t(copy) * 0x9E3779B97F4A7C15ull);
}

} // namespace

// Built on the first call and kept for the life of the program; findDamageKind hands out pointers
// into this vector.
const std::vector<DamageKind>& damageKinds() {
    using T = unsigned char;
    // T(...) converts each ods page-type constant to unsigned char, the element type of
    // touchedTypes.
    static const std::vector<DamageKind> kinds = {
        zeroedDataPages(1),
        zeroedDataPages(3),
        zeroedDataPages(10),
        {"record-bytes-flipped",
         "3 bytes inverted in each of 5 records of ORDERS or ORDER_ITEMS",
         {T(ods::dataPage)},
         many,
         flipRecordBytes},
        {"torn-write",
         "the second half of a data page of ORDERS or ORDER_ITEMS zeroed",
         {T(ods::dataPage)},
         many,
         tornWrite},
        {"pointer-page-zeroed",
         "a pointer page of ORDERS or ORDER_ITEMS zeroed",
         {T(ods::pointerPage)},
         [](const DatabaseMap& map) { return int(pointerPagesOfBigTables(map).size()); },
         zeroPointerPage},
        {"pointer-page-flipped",
         "16 bytes of a pointer page's data page numbers inverted",
         {T(ods::pointerPage)},
         many,
         flipPointerPage},
        {"index-root-zeroed",
         "the index root page of ORDERS or ORDER_ITEMS zeroed",
         {T(ods::indexRootPage)},
         [](const DatabaseMap&) { return 2; },
         zeroIndexRoot},
        {"btree-pages-zeroed",
         "3 b-tree pages of the indexes of ORDERS and ORDER_ITEMS zeroed",
         {T(ods::btreePage)},
         many,
         zeroBtreePages},
        {"blob-pages-zeroed",
         "2 blob pages of DOCUMENTS zeroed",
         {T(ods::blobPage)},
         many,
         zeroBlobPages},
        {"blob-pages-flipped",
         "16 bytes inverted on each of 2 blob pages of DOCUMENTS",
         {T(ods::blobPage)},
         many,
         flipBlobPages},
        systemDataPage("RDB$RELATIONS", "rdb-relations-page-zeroed"),
        systemDataPage("RDB$TRIGGERS", "rdb-triggers-page-zeroed"),
        systemDataPage("RDB$PAGES", "rdb-pages-page-zeroed"),
        {"rdb-indices-root-zeroed",
         "the index root page of RDB$INDICES zeroed",
         {T(ods::indexRootPage)},
         one,
         zeroSystemIndexRoot},
        systemDataPage("RDB$FORMATS", "rdb-formats-page-zeroed"),
        {"tip-zeroed",
         "the transaction inventory page zeroed",
         {T(ods::transactionInventoryPage)},
         one,
         [](const DatabaseMap& map, CopyChoices&, DamageEditor& edit, std::string* what) {
             return zeroFirstOfType(map, edit, ods::transactionInventoryPage,
                                    "transaction inventory page", what);
         }},
        {"tip-bits-flipped",
         "2 bits of the transaction inventory page flipped",
         {T(ods::transactionInventoryPage)},
         many,
         flipTransactionBits},
        {"header-oldest-scrambled",
         "the header's oldest interesting, active and snapshot transactions set at random",
         {T(ods::headerPage)},
         many,
         scrambleOldestTransactions},
        {"header-zeroed", "the header page zeroed", {T(ods::headerPage)}, one, zeroHeader},
        {"truncated",
         "the file cut at a sector between a quarter and 95 % of its length",
         {},
         many,
         truncateFile},
        {"pip-zeroed",
         "the page inventory page zeroed",
         {T(ods::pageInventoryPage)},
         one,
         zeroPageInventory},
        {"generator-page-zeroed",
         "the generator page zeroed",
         {T(ods::generatorPage)},
         one,
         [](const DatabaseMap& map, CopyChoices&, DamageEditor& edit, std::string* what) {
             return zeroFirstOfType(map, edit, ods::generatorPage, "generator page", what);
         }},
        {"misdirected-page",
         "a data page of ORDERS or ORDER_ITEMS written over another table data page",
         {T(ods::dataPage)},
         many,
         misdirectedWrite},
    };
    return kinds;
}

// A linear search by exact name; returns nullptr for an unknown name.
const DamageKind* findDamageKind(const std::string& name) {
    for (const DamageKind& kind : damageKinds()) {
        if (kind.name == name)
            return &kind;
    }
    return nullptr;
}

std::optional<Damage> damageCopy(const DamageKind& kind, const DatabaseMap& map, int copy,
                                 std::string& bytes, std::string* error) {
    Damage damage;
    DamageEditor edit(bytes, map.pageSize(), damage);
    // Rank counts the halvings from the page size down to 4096: 4096 gives 0, 8192 gives 1 and
    // 16384 gives 2.
    int rank = 0;
    for (std::uint32_t size = map.pageSize(); size > 4096; size /= 2)
        ++rank;
    // Adding rank to the copy number shifts the turn, which is why copy 0 damages ORDERS at 4 KB
    // but ORDER_ITEMS at 8 KB, as the header states.
    CopyChoices choices(copy + rank, seedOf(kind.name, map.pageSize(), copy));
    std::string what;
    if (!kind.apply(map, choices, edit, &what)) {
        *error = kind.name + ": " + what;
        return std::nullopt;
    }
    damage.description = what;
    return damage;
}

} // namespace corpus
