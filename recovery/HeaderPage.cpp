#include "HeaderPage.h"

#include "Bytes.h"
#include "OnDiskLayout.h"
#include "PageSource.h"

#include <algorithm>
#include <array>

namespace recovery {
namespace {

using namespace layout;

constexpr std::array<std::uint32_t, 6> pageSizes = {1024, 2048, 4096, 8192, 16384, 32768};
constexpr std::uint32_t pagesProbed = 256;
// Firebird 2.5 writes this constant where later versions keep a reserved word.
constexpr std::uint16_t ods11Checksum = 12345;

bool isPageSize(std::uint32_t size) {
    return std::find(pageSizes.begin(), pageSizes.end(), size) != pageSizes.end();
}

bool isKnownPageType(std::uint8_t type) {
    return type >= headerPage && type <= scnPage;
}

struct StrideScore {
    std::uint32_t named = 0;   // pages that carry their own number (ODS 12 and later)
    std::uint32_t checked = 0; // pages with the ODS 11 checksum constant
    std::uint32_t probed = 0;
};

StrideScore scoreStride(PageSource& source, std::uint32_t stride) {
    StrideScore score;
    std::array<unsigned char, pageHeaderSize> head{};
    const std::uint64_t pages = source.fileSize() / stride;
    for (std::uint32_t n = 1; n < pages && score.probed < pagesProbed; ++n) {
        if (!source.readRaw(std::uint64_t(n) * stride, head.data(), head.size()))
            break;
        ++score.probed;
        if (!isKnownPageType(head[pageTypeOffset]))
            continue;
        if (bytes::u32(head.data() + pageNumberOffset) == n)
            ++score.named;
        if (bytes::u16(head.data() + 2) == ods11Checksum)
            ++score.checked;
    }
    return score;
}

// The largest share of pages naming themselves picks the size. Without numbers (ODS 11)
// every multiple of the page size looks as sound as the size itself, so the smallest stride
// at which nearly all pages look like pages wins.
std::optional<DatabaseFacts> guessFromPages(PageSource& source) {
    std::optional<std::uint32_t> bestNamed;
    double bestNamedShare = 0;
    std::optional<std::uint32_t> smallestChecked;
    for (const std::uint32_t stride : pageSizes) {
        const StrideScore score = scoreStride(source, stride);
        if (score.probed == 0)
            continue;
        const double named = double(score.named) / score.probed;
        const double checked = double(score.checked) / score.probed;
        if (named > bestNamedShare) {
            bestNamedShare = named;
            bestNamed = stride;
        }
        if (!smallestChecked && checked >= 0.9)
            smallestChecked = stride;
    }
    DatabaseFacts facts;
    if (bestNamed && bestNamedShare >= 0.5) {
        facts.pageSize = *bestNamed;
        facts.odsMajor = 12; // 12 or 13: told apart by the system tables' records
        facts.notes.push_back("page size " + std::to_string(facts.pageSize) +
                              " found from pages that carry their own numbers");
    } else if (smallestChecked) {
        facts.pageSize = *smallestChecked;
        facts.odsMajor = 11;
        facts.odsMinor = 2;
        facts.notes.push_back("page size " + std::to_string(facts.pageSize) +
                              " found from the stride of Firebird 2.5 page headers");
    } else {
        return std::nullopt;
    }
    facts.notes.push_back("header page damaged: transaction numbers unknown");
    return facts;
}

// Page headers that, at the stride, stand where the stride puts pages. ODS 12 and later: pages
// that name their own number, which only the true page size gives. ODS 11: pages of a known
// type with 2.5's checksum at the odd multiples of the stride, which under a larger true
// page size fall inside pages; the smallest stride at which they are pages is the size.
std::optional<std::uint32_t> strideOfPages(PageSource& source, int odsMajor) {
    std::array<unsigned char, pageHeaderSize> head{};
    std::optional<std::uint32_t> best;
    std::uint32_t bestNamed = 0;
    for (const std::uint32_t stride : pageSizes) {
        const std::uint64_t pages = source.fileSize() / stride;
        std::uint32_t probed = 0, found = 0;
        for (std::uint64_t n = 1; n < pages && probed < pagesProbed; n += odsMajor == 11 ? 2 : 1) {
            if (!source.readRaw(n * stride, head.data(), head.size()))
                break;
            ++probed;
            if (!isKnownPageType(head[pageTypeOffset]))
                continue;
            if (odsMajor == 11 ? bytes::u16(head.data() + 2) == ods11Checksum
                               : bytes::u32(head.data() + pageNumberOffset) == n)
                ++found;
        }
        const bool clear = found >= 2 && found * 4 >= probed;
        if (odsMajor == 11 && clear)
            return stride;
        if (odsMajor != 11 && clear && found > bestNamed) {
            best = stride;
            bestNamed = found;
        }
    }
    return best;
}

} // namespace

std::optional<DatabaseFacts> parseHeaderPage(const unsigned char* page, std::size_t size) {
    if (size < 132 || page[pageTypeOffset] != headerPage)
        return std::nullopt;
    const std::uint16_t version = bytes::u16(page + hdrOdsVersion);
    const std::uint32_t pageSize = bytes::u16(page + hdrPageSize);
    const int major = version & ~odsFirebirdFlag;
    if (!(version & odsFirebirdFlag) || major < 11 || major > 13 || !isPageSize(pageSize))
        return std::nullopt;
    DatabaseFacts facts;
    facts.headerSound = true;
    facts.pageSize = pageSize;
    facts.odsMajor = major;
    facts.odsMinor = bytes::u16(page + (major == 11 ? hdrOdsMinorOds11 : hdrOdsMinor));
    facts.firstPagesPointerPage = bytes::u32(page + hdrPages);
    std::uint64_t high[4] = {0, 0, 0, 0};
    if (major >= 12) {
        const int at = major == 12 ? hdrTransactionHighOds12 : hdrTransactionHighOds13;
        for (int i = 0; i < 4; ++i)
            high[i] = bytes::u16(page + at + 2 * i);
        facts.encrypted = (bytes::u16(page + hdrFlags) & hdrEncrypted) != 0;
    }
    // The high words come in the order next, oldest interesting, oldest active, oldest snapshot.
    facts.nextTransaction = bytes::u32(page + hdrNextTransaction) | (high[0] << 32);
    facts.oldestTransaction = bytes::u32(page + hdrOldestTransaction) | (high[1] << 32);
    facts.oldestActive = bytes::u32(page + hdrOldestActive) | (high[2] << 32);
    if (*facts.oldestTransaction > *facts.nextTransaction ||
        *facts.oldestActive > *facts.nextTransaction)
        return std::nullopt;
    return facts;
}

std::optional<DatabaseFacts> readDatabaseFacts(PageSource& source) {
    std::array<unsigned char, 1024> header{};
    if (source.readRaw(0, header.data(), header.size())) {
        if (std::optional<DatabaseFacts> facts = parseHeaderPage(header.data(), header.size())) {
            // A page size that is valid but wrong would read every page askew: the pages'
            // own headers win, and the disagreement is told.
            const std::optional<std::uint32_t> stride = strideOfPages(source, facts->odsMajor);
            if (stride && *stride != facts->pageSize) {
                facts->notes.push_back(
                    "the header page says pages of " + std::to_string(facts->pageSize) +
                    " bytes, the pages' own headers repeat every " + std::to_string(*stride) +
                    ": read as " + std::to_string(*stride));
                facts->pageSize = *stride;
                facts->pageSizeFromPages = true;
            }
            source.setPageSize(facts->pageSize);
            return facts;
        }
    }
    std::optional<DatabaseFacts> guessed = guessFromPages(source);
    if (guessed)
        source.setPageSize(guessed->pageSize);
    return guessed;
}

} // namespace recovery
