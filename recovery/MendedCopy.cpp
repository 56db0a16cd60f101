/*
 * Builds a repaired working copy of a damaged Firebird database. writeMendedCopy opens the file,
 * reads its facts and hands them to a Mender. Mender::plan runs first and collects each
 * replacement page in memory by page number: the header, TIP pages, index roots, a lost RDB$PAGES
 * data page, pointer pages, records with lost blobs, and lost RDB$RELATIONS records. Mender::write
 * then streams the file to the copy, putting those pages in place of the source's. Each repair
 * adds a message to the result's mends; when planning fails, nothing is mended or the copy cannot
 * be written, the mends are cleared.
 */
#include "MendedCopy.h"

#include "BlobReader.h"
#include "Bytes.h"
#include "Catalog.h"
#include "FieldDecoder.h"
#include "FileSystem.h"
#include "HeaderPage.h"
#include "HeldFile.h"
#include "OnDiskLayout.h"
#include "PageMap.h"
#include "PageSource.h"
#include "PageWriter.h"
#include "RelationRecords.h"
#include "RelationScan.h"
#include "StoredRecord.h"
#include "SystemError.h"
#include "SystemFormats.h"
#include "TransactionStates.h"

#include <algorithm>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <set>

namespace recovery {
namespace {

using namespace layout;

// Relation ids below this are treated as system tables, and only those get their index roots and
// pointer pages mended.
constexpr std::uint16_t firstUserRelation = 128;
// Used by surveyPages to spot RDB$PAGES' first pointer page, the one with sequence 0.
constexpr std::uint16_t pagesRelation = 0; // RDB$PAGES

// Names used in the mend messages; any other id gets the generic "do sistema" label followed by
// its number.
std::string systemTableName(std::uint16_t relation) {
    switch (relation) {
    case relPages:
        return "RDB$PAGES";
    case relFields:
        return "RDB$FIELDS";
    case relIndices:
        return "RDB$INDICES";
    case relRelationFields:
        return "RDB$RELATION_FIELDS";
    case relRelations:
        return "RDB$RELATIONS";
    case relFormats:
        return "RDB$FORMATS";
    case relTriggers:
        return "RDB$TRIGGERS";
    case relGenerators:
        return "RDB$GENERATORS";
    case relRelationConstraints:
        return "RDB$RELATION_CONSTRAINTS";
    case relProcedures:
        return "RDB$PROCEDURES";
    }
    return "do sistema " + std::to_string(relation);
}

// Each TIP byte from tipStates on holds four two-bit states, the lowest bits first; index is the
// position within one page. For index 6: byte tipStates + 1, shift 4, bits 4 and 5. The code
// writes 3 for a transaction it takes as committed and treats 0 as no state recorded.
std::uint8_t stateIn(const Page& tip, std::uint64_t index) {
    return (tip[tipStates + index / 4] >> ((index % 4) * 2)) & 3;
}

// The transaction numbers of a header page: next, oldest interesting, oldest active, oldest
// snapshot.
struct HeaderTransactions {
    std::uint64_t next = 0, oldest = 0, active = 0, snapshot = 0;
};

// ODS 11 keeps the oldest snapshot at a different offset from later versions.
int snapshotOffset(int odsMajor) {
    return odsMajor == 11 ? hdrOldestSnapshotOds11 : hdrOldestSnapshot;
}
// Offset of the block of four 16-bit high words, one per transaction number. It is only called for
// ODS 12 and above, and any version other than 12 gets the ODS 13 offset.
int highWordsOffset(int odsMajor) {
    return odsMajor == 12 ? hdrTransactionHighOds12 : hdrTransactionHighOds13;
}

// Reads the low 32 bits of each number and, from ODS 12 on, ORs in its 16-bit high word shifted up
// by 32. A low word of 0x10 with a high word of 1 gives 0x1_0000_0010.
HeaderTransactions transactionsOf(const unsigned char* header, int odsMajor) {
    const int at[4] = {hdrNextTransaction, hdrOldestTransaction, hdrOldestActive,
                       snapshotOffset(odsMajor)};
    std::uint64_t value[4];
    for (int i = 0; i < 4; ++i) {
        value[i] = bytes::u32(header + at[i]);
        if (odsMajor >= 12)
            value[i] |= std::uint64_t(bytes::u16(header + highWordsOffset(odsMajor) + 2 * i)) << 32;
    }
    return {value[0], value[1], value[2], value[3]};
}

// The inverse of transactionsOf. The casts keep only the low 32 bits and, from ODS 12, the next
// 16; anything above 48 bits is dropped.
void setTransactions(unsigned char* header, int odsMajor, const HeaderTransactions& t) {
    const int at[4] = {hdrNextTransaction, hdrOldestTransaction, hdrOldestActive,
                       snapshotOffset(odsMajor)};
    const std::uint64_t value[4] = {t.next, t.oldest, t.active, t.snapshot};
    for (int i = 0; i < 4; ++i) {
        put32(header + at[i], static_cast<std::uint32_t>(value[i]));
        if (odsMajor >= 12)
            put16(header + highWordsOffset(odsMajor) + 2 * i,
                  static_cast<std::uint16_t>(value[i] >> 32));
    }
}

// Holds the state of one repair. plan fills replaced_ with whole pages and write copies the file
// with those pages put in place. count_ starts at the source's page count and grows when
// RDB$RELATIONS records need pages past the end.
class Mender {
public:
    Mender(PageSource& source, const DatabaseFacts& facts, MendedCopy& result)
        : source_(source), facts_(facts), result_(result), pageSize_(facts.pageSize),
          count_(source.pageCount()) {}

    bool plan(const std::string& damaged, const std::string& headerModel);
    bool write(const std::string& copy);

private:
    void surveyPages();
    void settleTransactionPages(const std::vector<CatalogPage>& catalog);
    std::uint64_t newestTransaction(const Page& header, bool headerUsable);
    bool planHeader(const std::string& headerModel);
    void planTransactionPages();
    void planIndexRoots(const std::vector<CatalogPage>& catalog);
    std::uint32_t dataPagesPerPointerPage() const;
    void mendPointerPage(std::uint32_t number, Page& page);
    void planRecordsWithLostBlobs();
    void rebuildRelationsRecords(const std::string& damaged, const std::string& model);
    bool placeRelationsRecords(const std::vector<std::string>& records);
    void dropIndexRoot(std::uint16_t relation, const std::string& why);
    bool rebuildPagesRows(const std::vector<CatalogPage>& catalog);
    Page& pageToChange(std::uint32_t number);
    void markDeleted(RecordPlace place);

    PageSource& source_;
    DatabaseFacts facts_;
    MendedCopy& result_;
    std::uint32_t pageSize_;
    std::uint32_t count_;
    PageMap map_;
    // The type byte of each page as read, or undefinedPage when the page could not be read.
    std::vector<std::uint8_t> types_;
    std::vector<std::uint16_t> relations_; // of data and pointer pages
    std::uint32_t firstPagesPointerPage_ = 0;
    // TIP sequence number to page number, in sequence order; the last key sets how many
    // transactions the inventory can hold.
    std::map<std::uint32_t, std::uint32_t> tipBySequence_;
    // The newest transaction as settled by newestTransaction; planHeader and planTransactionPages
    // both rely on it.
    std::uint64_t next_ = 0;
    bool newestCapped_ = false; // the header's newest transaction is past the inventory's pages
    // Page number to the full contents to write instead. Kept ordered so rbegin gives the highest
    // page the copy must reach.
    std::map<std::uint32_t, Page> replaced_;
    std::set<std::uint16_t> lostDataPages_; // system relations some of whose pages are lost
    // The pointer slots emptied of a lost page, by relation.
    struct EmptiedSlot {
        std::uint32_t pointerPage = 0, slot = 0, page = 0, sequence = 0;
    };
    std::map<std::uint16_t, std::vector<EmptiedSlot>> emptied_;
    // What RDB$PAGES would say, from the pages' own headers.
    std::vector<CatalogPage> pagesByHeaders_;
    std::uint32_t rebuiltPagesPage_ = 0; // a lost data page of RDB$PAGES, written anew
    std::uint32_t lastWritten_ = 0;      // the last page not all zeros
};

// Reads every page once, uncached, and records its type and, for data and pointer pages, its
// relation. Pointer, index root and generator pages go into pagesByHeaders_ as RDB$PAGES rows
// would describe them. The first RDB$PAGES pointer page with sequence 0 is kept for the header and
// for rebuildPagesRows. Pages that cannot be read keep undefinedPage and relation 0. lastWritten_
// ends up as the highest page holding any nonzero byte.
void Mender::surveyPages() {
    types_.assign(count_, undefinedPage);
    relations_.assign(count_, 0);
    Page page;
    for (std::uint32_t n = 0; n < count_; ++n) {
        if (!source_.readUncached(n, page))
            continue;
        if (std::any_of(page.begin(), page.end(), [](unsigned char b) { return b != 0; }))
            lastWritten_ = n;
        types_[n] = page[pageTypeOffset];
        if (types_[n] == dataPage)
            relations_[n] = bytes::u16(page.data() + dpgRelation);
        const std::uint32_t sequence = bytes::u32(page.data() + pageHeaderSize);
        if (types_[n] == pointerPage) {
            relations_[n] = bytes::u16(page.data() + ppgRelation);
            pagesByHeaders_.push_back({relations_[n], sequence, pointerPage, n});
            if (relations_[n] == pagesRelation && sequence == 0 && !firstPagesPointerPage_)
                firstPagesPointerPage_ = n;
        }
        if (types_[n] == indexRootPage)
            pagesByHeaders_.push_back({bytes::u16(page.data() + irtRelation), 0, indexRootPage, n});
        if (types_[n] == generatorPage) // SCN pages lie at fixed places, not in RDB$PAGES
            pagesByHeaders_.push_back({0, sequence, generatorPage, n});
    }
}

// By RDB$PAGES, or when it cannot be read, by the chain of the TIP pages still whole.
void Mender::settleTransactionPages(const std::vector<CatalogPage>& catalog) {
    // Only TIP rows of relation 0 that point inside the file count.
    for (const CatalogPage& entry : catalog)
        if (entry.type == transactionPage && entry.relation == 0 && entry.page < count_)
            tipBySequence_[entry.sequence] = entry.page;
    // RDB$PAGES wins; the TIP chain is walked only when it names no TIP at all.
    if (!tipBySequence_.empty())
        return;
    const auto& chain = map_.transactionPages();
    std::map<std::uint32_t, std::uint32_t> nextOf;
    for (const auto& tip : chain)
        nextOf[tip.page] = tip.next;
    // The head of the chain is a TIP that no other TIP's next link names. From it the links are
    // followed, numbering sequences from 0. The walk stops at a zero link, at a page outside the
    // chain, or after as many steps as the chain has pages, so a loop in the links cannot run
    // forever. Only the first head found is used; when every TIP is pointed to, no sequence is
    // set.
    for (const auto& tip : chain) {
        const bool pointedTo = std::any_of(
            chain.begin(), chain.end(), [&](const auto& other) { return other.next == tip.page; });
        if (pointedTo)
            continue;
        std::uint32_t page = tip.page;
        for (std::uint32_t sequence = 0; page && nextOf.count(page) && sequence < chain.size();
             ++sequence) {
            tipBySequence_[sequence] = page;
            page = nextOf[page];
        }
        return;
    }
}

// Starts from the header's next transaction, or 0 when the header is unusable. It caps that at the
// inventory's capacity, then raises it to the highest transaction that has a nonzero state on any
// TIP still present. If pageSize_ - tipStates were 4000 bytes, each TIP would hold 16000
// transactions.
std::uint64_t Mender::newestTransaction(const Page& header, bool headerUsable) {
    std::uint64_t newest = headerUsable ? transactionsOf(header.data(), facts_.odsMajor).next : 0;
    const std::uint64_t perPage = std::uint64_t(pageSize_ - tipStates) * 4;
    // No transaction was given out past what the inventory's pages hold: a header that says
    // otherwise is damaged there.
    if (!tipBySequence_.empty()) {
        // With sequences up to 2 and 16000 a page, held is 48000. A header saying 50000, or
        // exactly 48000, is capped to 47999 and flagged.
        const std::uint64_t held = (std::uint64_t(tipBySequence_.rbegin()->first) + 1) * perPage;
        newestCapped_ = newest >= held;
        if (newestCapped_)
            newest = held - 1;
    }
    for (const auto& [sequence, number] : tipBySequence_) {
        if (types_[number] != transactionPage)
            continue;
        const Page* tip = source_.page(number);
        if (!tip)
            continue;
        // Scans the page's states from the last one down; the first nonzero state marks the newest
        // transaction on that page.
        for (std::uint64_t i = perPage; i-- > 0;) {
            if (stateIn(*tip, i) != 0) {
                newest = std::max(newest, sequence * perPage + i);
                break;
            }
        }
    }
    return newest;
}

// A header whose page size and ODS are the file's keeps all but its transaction numbers, when
// these are out of order; one that is lost is the model's, pointing at this file's RDB$PAGES.
bool Mender::planHeader(const std::string& headerModel) {
    // A page 0 that cannot be read is treated as all zeros, which then fails the usability test.
    const Page* read = source_.page(0);
    Page header = read ? *read : Page(pageSize_, 0);
    const bool usable =
        header[pageTypeOffset] == headerPage &&
        bytes::u16(header.data() + hdrPageSize) == pageSize_ &&
        int(bytes::u16(header.data() + hdrOdsVersion) & ~odsFirebirdFlag) == facts_.odsMajor;
    // Computed before the branch, so a header kept and a header rebuilt from the model both get
    // the same newest transaction.
    next_ = newestTransaction(header, usable);
    if (usable) {
        const HeaderTransactions t = transactionsOf(header.data(), facts_.odsMajor);
        // A sound header whose numbers are in order and not capped is left out of replaced_, and
        // no mend is reported for it.
        if (t.oldest <= t.next && t.active <= t.next && t.snapshot <= t.next &&
            t.oldest <= t.active && !newestCapped_)
            return true;
    } else {
        // The model must be a header with this file's page size and ODS. The file must also have a
        // sound RDB$PAGES first pointer page and a nonzero newest transaction; otherwise the whole
        // plan stops with an error.
        const std::optional<std::string> model = platform::readStart(headerModel, pageSize_);
        const std::optional<DatabaseFacts> modelFacts =
            model ? parseHeaderPage(reinterpret_cast<const unsigned char*>(model->data()),
                                    model->size())
                  : std::nullopt;
        if (!modelFacts || modelFacts->pageSize != pageSize_ || model->size() != pageSize_) {
            result_.error = "não há um cabeçalho novo de páginas de " + std::to_string(pageSize_) +
                            " bytes para tomar por modelo";
            return false;
        }
        const bool sameOds = modelFacts->odsMajor == facts_.odsMajor;
        if (!sameOds || !firstPagesPointerPage_ || !next_) {
            result_.error = !sameOds ? "o banco não é da versão das ferramentas instaladas"
                                     : "o cabeçalho não pôde ser refeito";
            return false;
        }
        header.assign(model->begin(), model->end());
        // The model's RDB$PAGES pointer would name the model's own page, so it is set to this
        // file's.
        put32(header.data() + hdrPages, firstPagesPointerPage_);
        result_.mends.push_back("cabeçalho do banco (página 0) refeito");
    }
    // Every transaction below the oldest one not committed is taken as committed by the
    // engine without looking at the inventory; none is active now. Only the inventory's pages
    // still there are looked at: the lost ones are rebuilt as committed.
    const std::uint64_t perPage = std::uint64_t(pageSize_ - tipStates) * 4;
    // The first transaction from 1 below next_ whose state is not 3 becomes the oldest; the search
    // stops at the first page where one is found. TIPs that are no longer TIP pages are skipped,
    // because planTransactionPages writes them all as committed. For example, with 1 to 4 at state
    // 3 and 5 at state 1, oldest is 5. When every one is committed, oldest stays next_.
    std::uint64_t oldest = next_;
    for (const auto& [sequence, number] : tipBySequence_) {
        const Page* page = types_[number] == transactionPage ? source_.page(number) : nullptr;
        const std::uint64_t first = std::max<std::uint64_t>(1, sequence * perPage);
        const std::uint64_t end = std::min<std::uint64_t>(next_, (sequence + 1) * perPage);
        for (std::uint64_t t = first; page && t < end && oldest == next_; ++t)
            if (stateIn(*page, t % perPage) != std::uint8_t(3))
                oldest = t;
        if (oldest != next_)
            break;
    }
    // The oldest interesting, oldest active and oldest snapshot numbers are all set to the same
    // value.
    setTransactions(header.data(), facts_.odsMajor, {next_, oldest, oldest, oldest});
    if (usable && newestCapped_)
        result_.mends.push_back("transação mais nova do cabeçalho (página 0) posta na última que o "
                                "inventário de transações comporta, " +
                                std::to_string(next_));
    if (usable)
        result_.mends.push_back("transações mais antigas do cabeçalho corrigidas");
    replaced_[0] = std::move(header);
    return true;
}

// Rewrites each settled TIP whose page no longer holds a TIP; page 0 is skipped because the header
// lives there. The new page links to the page of the next sequence, if any. Every transaction from
// max(1, first) to next_ inclusive, and within this page, is set to 3. With sequence 1, 16000 a
// page and next_ at 20000, transactions 16000 to 20000 fill indices 0 to 4000.
void Mender::planTransactionPages() {
    const std::uint64_t perPage = std::uint64_t(pageSize_ - tipStates) * 4;
    for (const auto& [sequence, number] : tipBySequence_) {
        if (types_[number] == transactionPage || number == 0)
            continue;
        Page tip = newPage(pageSize_, transactionPage, number, facts_.odsMajor);
        const auto following = tipBySequence_.find(sequence + 1);
        put32(tip.data() + tipNext, following == tipBySequence_.end() ? 0 : following->second);
        const std::uint64_t first = std::max<std::uint64_t>(1, std::uint64_t(sequence) * perPage);
        for (std::uint64_t t = first; t <= next_ && t < (sequence + 1) * perPage; ++t)
            tip[tipStates + (t % perPage) / 4] |= std::uint8_t(3 << ((t % perPage % 4) * 2));
        replaced_[number] = std::move(tip);
        result_.mends.push_back("inventário de transações (página " + std::to_string(number) +
                                ") refeito: as transações até a " + std::to_string(next_) +
                                " tomadas como confirmadas");
    }
}

// A system table's index root named by RDB$PAGES that is inside the file, not page 0, and not an
// index root on disk is written anew with zero indices.
void Mender::planIndexRoots(const std::vector<CatalogPage>& catalog) {
    for (const CatalogPage& entry : catalog) {
        if (entry.type != indexRootPage || entry.relation >= firstUserRelation ||
            entry.page >= count_ || entry.page == 0 || types_[entry.page] == indexRootPage)
            continue;
        Page root = newPage(pageSize_, indexRootPage, entry.page, facts_.odsMajor);
        put16(root.data() + irtRelation, entry.relation);
        put16(root.data() + irtCount, 0);
        replaced_[entry.page] = std::move(root);
        result_.mends.push_back("raiz de índices da tabela do sistema " +
                                std::to_string(entry.relation) + " (página " +
                                std::to_string(entry.page) + ") refeita sem índices");
    }
}

std::uint32_t Mender::dataPagesPerPointerPage() const {
    return layout::dataPagesPerPointerPage(pageSize_, facts_.odsMajor);
}

// Applies only to system relations, and only when the slot count fits the page. A slot is kept
// when it is empty, names the RDB$PAGES page rebuilt here, or names a data page of the same
// relation inside the file. Any other slot is zeroed, and both the relation and the slot are
// remembered. The slot's data page sequence is the pointer sequence times the slots per pointer
// page plus the slot: pointer sequence 1, 500 per page, slot 3 gives 503. The caller keeps page
// only if a mend was added.
void Mender::mendPointerPage(std::uint32_t number, Page& page) {
    const std::uint16_t relation = bytes::u16(page.data() + ppgRelation);
    const std::uint16_t slots = bytes::u16(page.data() + ppgCount);
    if (relation >= firstUserRelation || slots > dataPagesPerPointerPage())
        return;
    for (std::uint16_t slot = 0; slot < slots; ++slot) {
        unsigned char* at = page.data() + ppgPages + 4 * slot;
        const std::uint32_t data = bytes::u32(at);
        if (data == 0 || data == rebuiltPagesPage_ ||
            (data < count_ && types_[data] == dataPage && relations_[data] == relation))
            continue;
        put32(at, 0);
        lostDataPages_.insert(relation);
        const std::uint32_t sequence = bytes::u32(page.data() + ppgSequence);
        emptied_[relation].push_back(
            {number, slot, data, sequence * dataPagesPerPointerPage() + slot});
        result_.mends.push_back(
            "página " + std::to_string(data) + " perdida retirada da tabela do sistema " +
            std::to_string(relation) + " (ponteiros da página " + std::to_string(number) + ")");
    }
}

// The first change copies the source page, or zeros when it cannot be read, into replaced_, so
// later changes build on earlier ones. References into a std::map stay valid when other pages are
// added later.
Page& Mender::pageToChange(std::uint32_t number) {
    auto mended = replaced_.find(number);
    if (mended == replaced_.end()) {
        const Page* page = source_.page(number);
        mended = replaced_.emplace(number, page ? *page : Page(pageSize_, 0)).first;
    }
    return mended->second;
}

// Deleted, and with no further fragment to follow: the one it had may be lost.
void Mender::markDeleted(RecordPlace place) {
    Page& page = pageToChange(place.page);
    const std::size_t slot = dpgSlots + std::size_t(place.slot) * dpgSlotSize;
    if (slot + dpgSlotSize > page.size())
        return;
    const std::uint16_t offset = bytes::u16(page.data() + slot);
    if (offset + rhdFlags + 2u > page.size())
        return;
    unsigned char* flags = page.data() + offset + rhdFlags;
    // Sets the deleted flag and clears the incomplete flag together, so the engine does not follow
    // a fragment link into a lost page.
    put16(flags, std::uint16_t((bytes::u16(flags) | rhdDeleted) & ~rhdIncomplete));
}

// The blobs of a system table are records on its own data pages: a record whose blob was on a
// lost page stops the engine ("BLOB not found") whenever it is read, so in the copy it is
// deleted. What it defined is lost, and the comparison of the metadata after the restore says
// so.
void Mender::planRecordsWithLostBlobs() {
    // Covers each system relation with emptied pointer slots except RDB$RELATIONS, and only those
    // with a known system format. Every visible row is decoded, each of its blobs is read, and a
    // row with any incomplete blob is collected. All collected rows are deleted once the scan of
    // that relation ends.
    BlobReader blobs(source_, facts_, map_);
    const TransactionStates committedAsFound;
    for (const std::uint16_t relation : lostDataPages_) {
        if (relation == relRelations)
            continue; // rebuilt whole, blobs or not
        const SystemFormat format = systemFormat(relation, facts_.odsMajor, facts_.odsMinor);
        if (format.names.empty())
            continue;
        StoredRecordReader reader(source_, facts_, relation);
        std::vector<RecordPlace> lost;
        scanRelation(reader, committedAsFound, map_, relation,
                     [&](RecordPlace place, const VisibleVersion& version) {
                         if (version.outcome != VisibleVersion::Outcome::Row)
                             return;
                         bool blobLost = false;
                         std::vector<FieldValue> values;
                         decodeRecord(
                             version.bytes, format.format,
                             [&](const unsigned char* id, std::int16_t subType) {
                                 value::Blob blob = blobs.read(id, subType);
                                 blobLost = blobLost || !blob.complete;
                                 return blob;
                             },
                             values);
                         if (blobLost)
                             lost.push_back(place);
                     });
        for (const RecordPlace& place : lost)
            markDeleted(place);
        if (!lost.empty())
            result_.mends.push_back(std::to_string(lost.size()) + " registros de " +
                                    systemTableName(relation) +
                                    " cujos blobs estavam em páginas perdidas apagados");
    }
}

// The rows a lost data page of RDB$PAGES held are the pointer pages, index roots, TIP and
// generator pages the surviving rows do not name: each page says what it is. They are
// written on that page anew; when they do not fit, its pointer slot is emptied like any other.
bool Mender::rebuildPagesRows(const std::vector<CatalogPage>& catalog) {
    // The candidate rows are every page the headers describe plus each settled TIP. A row is
    // missing when no catalog row names the same page and type.
    std::vector<CatalogPage> wanted = pagesByHeaders_;
    for (const auto& [sequence, number] : tipBySequence_)
        wanted.push_back({0, sequence, transactionPage, number});
    std::set<std::pair<std::uint32_t, int>> named;
    for (const CatalogPage& entry : catalog)
        named.insert({entry.page, entry.type});
    std::vector<CatalogPage> missing;
    for (const CatalogPage& entry : wanted)
        if (!named.count({entry.page, entry.type}))
            missing.push_back(entry);
    // Without RDB$PAGES' first pointer page nothing is rebuilt, and the lost page's slot is later
    // emptied by mendPointerPage.
    const Page* pointers = firstPagesPointerPage_ ? source_.page(firstPagesPointerPage_) : nullptr;
    if (missing.empty() || !pointers)
        return false;
    // The first lost slot of RDB$PAGES' first pointer page, and the format its records have.
    std::uint32_t lost = 0, sequence = 0;
    std::uint8_t recordFormat = 0;
    const std::uint16_t slots = bytes::u16(pointers->data() + ppgCount);
    // The first nonzero slot that is not an RDB$PAGES data page in the file is the lost one. Its
    // slot number serves as its sequence, as this is the sequence 0 pointer page. The record
    // format comes from the first record of the first sound page that has one, and stays 0 when
    // none is found.
    for (std::uint16_t slot = 0; slot < slots && slot < dataPagesPerPointerPage(); ++slot) {
        const std::uint32_t data = bytes::u32(pointers->data() + ppgPages + 4 * slot);
        const bool sound = data < count_ && types_[data] == dataPage && relations_[data] == 0;
        if (!sound && data && !lost) {
            lost = data;
            sequence = slot;
        }
        const Page* page = sound && !recordFormat ? source_.page(data) : nullptr;
        const std::uint16_t first = page ? bytes::u16(page->data() + dpgSlots) : 0;
        if (page && bytes::u16(page->data() + dpgCount) && first &&
            first + std::uint32_t(rhdSize) <= pageSize_)
            recordFormat = (*page)[first + rhdFormat];
    }
    // The rebuilt rows are written on the lost page's own number, so that number must be inside
    // the file.
    if (!lost || lost >= count_)
        return false;
    const SystemFormat format = systemFormat(relPages, facts_.odsMajor, facts_.odsMinor);
    // All four fields must be in the system format; otherwise nothing is rebuilt.
    const int fields[4] = {format.fieldId("RDB$PAGE_NUMBER"), format.fieldId("RDB$RELATION_ID"),
                           format.fieldId("RDB$PAGE_SEQUENCE"), format.fieldId("RDB$PAGE_TYPE")};
    for (const int field : fields)
        if (field < 0)
            return false;
    DataPageWriter writer(pageSize_, lost, facts_.odsMajor, 0, sequence);
    for (const CatalogPage& entry : missing) {
        std::string raw(format.format.length, '\0');
        // Only the first null-flag byte is touched: bits for field positions past the field count
        // are set, and real fields stay not null. With 4 fields, the byte becomes 0xF0.
        for (std::size_t bit = format.format.fields.size(); bit < 8; ++bit)
            raw[0] = static_cast<char>(raw[0] | (1 << bit)); // no field's: set, as the engine does
        const std::uint32_t value[4] = {entry.page, entry.relation, entry.sequence,
                                        std::uint32_t(entry.type)};
        for (int i = 0; i < 4; ++i) {
            const FieldDescriptor& field = format.format.fields[std::size_t(fields[i])];
            auto* at = reinterpret_cast<unsigned char*>(&raw[field.offset]);
            if (field.type == DataType::Short)
                put16(at, std::uint16_t(value[i]));
            else
                put32(at, value[i]);
        }
        // A row that does not fit leaves nothing replaced and rebuiltPagesPage_ at 0, so the slot
        // is emptied like any other lost page.
        if (!writer.add(raw, recordFormat))
            return false;
    }
    // Must be set before the pointer pages are mended, so that mendPointerPage keeps this slot.
    rebuiltPagesPage_ = lost;
    replaced_[lost] = std::move(writer.page());
    result_.mends.push_back("página " + std::to_string(lost) + " de RDB$PAGES refeita com " +
                            std::to_string(writer.records()) +
                            " linhas tiradas dos cabeçalhos das páginas");
    return true;
}

// Empties every index root of the relation found by the survey by setting its index count to 0.
void Mender::dropIndexRoot(std::uint16_t relation, const std::string& why) {
    for (const CatalogPage& root : pagesByHeaders_) {
        if (root.type != indexRootPage || root.relation != relation)
            continue;
        Page& page = pageToChange(root.page);
        put16(page.data() + irtCount, 0);
        result_.mends.push_back("índices de " + systemTableName(relation) + " (página " +
                                std::to_string(root.page) + ") deixados de lado: " + why);
    }
}

// A record is written where a lost page of the table was, and past the end of the copy
// when there is no room left there, its page added to the table's last pointer page.
bool Mender::placeRelationsRecords(const std::vector<std::string>& records) {
    // Reusable places are emptied RDB$RELATIONS slots whose page is inside the file, unreadable
    // and not already planned.
    std::vector<EmptiedSlot> places;
    for (const EmptiedSlot& slot : emptied_[relRelations])
        if (slot.page < count_ && types_[slot.page] == undefinedPage && !replaced_.count(slot.page))
            places.push_back(slot);
    std::uint32_t lastPointerPage = 0, lastSequence = 0;
    // The RDB$RELATIONS pointer page with the highest sequence; on a tie, the one found later
    // wins.
    for (const CatalogPage& entry : pagesByHeaders_)
        if (entry.type == pointerPage && entry.relation == relRelations &&
            (!lastPointerPage || entry.sequence >= lastSequence)) {
            lastPointerPage = entry.page;
            lastSequence = entry.sequence;
        }
    std::size_t next = 0;
    std::uint32_t pages = 0;
    // Emptied places are filled first. After that, each new page is numbered count_, which grows
    // the copy, and takes the next free slot of the last pointer page. The method fails when there
    // is no such pointer page, when that page is full, or when a record fits on no empty page.
    while (next < records.size()) {
        EmptiedSlot place;
        if (pages < places.size()) {
            place = places[pages];
        } else {
            if (!lastPointerPage)
                return false;
            Page& pointers = pageToChange(lastPointerPage);
            const std::uint16_t slots = bytes::u16(pointers.data() + ppgCount);
            if (slots >= dataPagesPerPointerPage())
                return false;
            place = {lastPointerPage, slots, count_++,
                     lastSequence * dataPagesPerPointerPage() + slots};
            put16(pointers.data() + ppgCount, std::uint16_t(slots + 1));
        }
        ++pages;
        DataPageWriter writer(pageSize_, place.page, facts_.odsMajor, relRelations, place.sequence);
        const std::size_t first = next;
        while (next < records.size() && writer.add(records[next], 0))
            ++next;
        if (next == first)
            return false;
        Page& pointers = pageToChange(place.pointerPage);
        put32(pointers.data() + ppgPages + 4 * place.slot, place.page);
        // Since ODS 12 a byte a slot says what the page holds ("secondary": no primary
        // records, passed over by a scan); the new page holds records, and nothing else.
        if (facts_.odsMajor >= 12)
            pointers[ppgPages + 4 * dataPagesPerPointerPage() + place.slot] = 0;
        replaced_[place.page] = std::move(writer.page());
    }
    return true;
}

// What a lost page of RDB$RELATIONS held is written anew in the copy; its index is left out,
// as the records no longer lie where its entries say.
void Mender::rebuildRelationsRecords(const std::string& damaged, const std::string& model) {
    // Nothing is changed when the plan has no records to add or delete.
    const RelationRecordsPlan plan = planRelationRecords(source_, facts_, map_, damaged, model);
    if (plan.toAdd.empty() && plan.toDelete.empty())
        return;
    // A placement that fails halfway leaves no page or pointer slot of it behind.
    const std::uint32_t before = count_;
    // A full copy of the plan so far, so that a failed placement can be undone completely.
    std::map<std::uint32_t, Page> unplaced = replaced_;
    if (!placeRelationsRecords(plan.toAdd)) {
        count_ = before;
        replaced_ = std::move(unplaced);
        result_.mends.push_back("os registros de RDB$RELATIONS perdidos não couberam na cópia");
        return;
    }
    for (const RecordPlace& place : plan.toDelete)
        markDeleted(place);
    result_.mends.insert(result_.mends.end(), plan.mends.begin(), plan.mends.end());
    // The index root is dropped only after the records are placed and the deletions marked,
    // because the rebuilt records no longer match the index entries.
    dropIndexRoot(relRelations, "os registros refeitos não estão onde eles apontam");
}

// The order matters. The map and ODS are settled before the survey and the catalog read. TIPs are
// settled before the header, whose newest transaction needs them, and the header comes before the
// TIPs are rebuilt from next_. RDB$PAGES is rebuilt before the pointer pages are mended, so its
// slot survives. The mending then feeds the lost-blob and RDB$RELATIONS steps. Only a header that
// cannot be made returns false.
bool Mender::plan(const std::string& damaged, const std::string& headerModel) {
    map_ = PageMap::build(source_, facts_);
    settleOdsByRecords(source_, facts_, map_);
    surveyPages();
    const std::vector<CatalogPage> catalog = pagesFromCatalog(source_, facts_, map_);
    settleTransactionPages(catalog);
    if (!planHeader(headerModel))
        return false;
    planTransactionPages();
    planIndexRoots(catalog);
    rebuildPagesRows(catalog);
    Page page;
    // Pointer pages already in replaced_ are skipped. Each one is read into a scratch page, and
    // the page is kept only when mendPointerPage added a mend.
    for (std::uint32_t n = 0; n < count_; ++n) {
        if (types_[n] != pointerPage || replaced_.count(n) || !source_.readUncached(n, page))
            continue;
        const std::size_t before = result_.mends.size();
        mendPointerPage(n, page);
        if (result_.mends.size() != before)
            replaced_[n] = page;
    }
    planRecordsWithLostBlobs();
    // Its lost pages may be gone from its pointer page already (gfix -mend takes them out).
    rebuildRelationsRecords(damaged, headerModel);
    return true;
}

// The pages of zeros after the last one written are left out: a file grown sparse, or by the
// engine's own allocation ahead, would make a copy as long as its apparent size. The copy is
// written only when the volume has room for it.
bool Mender::write(const std::string& copy) {
    // The end is the last nonzero page plus one, at most count_, extended to the highest planned
    // page. With count_ at 1000, the last written page at 599 and an appended page 1000, the end
    // is 1001.
    std::uint32_t end = std::min(count_, lastWritten_ + 1);
    if (!replaced_.empty())
        end = std::max(end, replaced_.rbegin()->first + 1);
    const std::uint64_t needed = std::uint64_t(end) * pageSize_;
    const std::optional<std::uint64_t> room = platform::freeSpaceIn(platform::parentFolder(copy));
    // The space check is skipped when the free space cannot be found.
    if (room && *room < needed) {
        result_.error = "não há espaço para a cópia de trabalho " + copy + ": ela precisa de " +
                        std::to_string(needed >> 20) + " MB e há " + std::to_string(*room >> 20) +
                        " MB livres";
        return false;
    }
    // The copy is written 256 pages at a time. n persists between calls, and an empty piece,
    // returned as nullptr, ends the file.
    constexpr std::uint32_t pagesAPiece = 256;
    std::string piece;
    Page page;
    std::uint32_t n = 0;
    const platform::SystemError error =
        platform::writeNewFileInPieces(copy, [&]() -> const std::string* {
            piece.clear();
            for (; n < end && piece.size() < std::size_t(pagesAPiece) * pageSize_; ++n) {
                const auto mended = replaced_.find(n);
                // Source pages that cannot be read go into the copy as zeros.
                if (mended == replaced_.end() && !source_.readUncached(n, page))
                    page.assign(pageSize_, 0);
                const Page& from = mended == replaced_.end() ? page : mended->second;
                piece.append(reinterpret_cast<const char*>(from.data()), from.size());
            }
            return piece.empty() ? nullptr : &piece;
        });
    if (error)
        result_.error = "a cópia de trabalho " + copy +
                        " não pôde ser escrita: " + platform::systemErrorText(error);
    return !error;
}

} // namespace

namespace {

MendedCopy writeMendedCopyUnguarded(const std::string& damaged, const std::string& copy,
                                    const std::string& headerModel) {
    MendedCopy result;
    std::string error;
    const std::unique_ptr<PageSource> source = PageSource::open(damaged, &error);
    const std::optional<DatabaseFacts> facts =
        source ? readDatabaseFacts(*source) : std::optional<DatabaseFacts>();
    // An open failure reports the open error. Facts found on an encrypted file report encryption,
    // and no facts report a file without Firebird pages.
    if (!facts || facts->encrypted) {
        result.error = !source ? error
                       : facts ? "o banco é criptografado"
                               : "o arquivo não tem páginas do Firebird";
        return result;
    }
    Mender mender(*source, *facts, result);
    // A failed plan, a plan with no mends or a failed write all leave the mends empty;
    // result.error carries any error that was set.
    if (!mender.plan(damaged, headerModel) || result.mends.empty() || !mender.write(copy))
        result.mends.clear();
    return result;
}

} // namespace

// Turns any exception into a result whose first member, the mends, is left empty and whose
// message, in its second member, says the copy could not be made.
MendedCopy writeMendedCopy(const std::string& damaged, const std::string& copy,
                           const std::string& headerModel) {
    try {
        return writeMendedCopyUnguarded(damaged, copy, headerModel);
    } catch (const std::bad_alloc&) {
        return {{}, "a cópia consertada não pôde ser feita: faltou memória"};
    } catch (const std::exception& e) {
        return {{}, std::string("a cópia consertada não pôde ser feita: ") + e.what()};
    } catch (...) {
        return {{}, "a cópia consertada não pôde ser feita"};
    }
}

} // namespace recovery
