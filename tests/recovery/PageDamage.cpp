/*
 * Makes a damaged copy of a database file. damageCopy reads the whole file into memory and takes
 * the page size and newest transaction from the header. It then applies the chosen Damage in one
 * of two ways: as a direct edit of the header or the page inventory, or by walking every page
 * after page 0 and zeroing or bit-flipping those that wanted() picks by type byte and by a
 * relation or sequence field. Every field is read little-endian through u16 and u32. The numbers
 * of the changed pages are returned. An empty result with *error set means the file could not be
 * read or written, or no page matched. Damage::None still writes the copy, and returns a single
 * 0xffffffff so that success stays apart from failure.
 */
#include "PageDamage.h"

#include "Files.h"

namespace recovery_test {
namespace {

// Assembles four bytes from `at` in little-endian order: bytes 01 02 03 04 give 0x04030201.
// Nothing is bounds-checked, so callers keep at + 3 inside the string.
std::uint32_t u32(const std::string& bytes, std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(bytes[at])) |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// Two-byte little-endian counterpart of u32: bytes 0x10 0x00 give 16.
std::uint16_t u16(const std::string& bytes, std::size_t at) {
    return std::uint16_t(static_cast<unsigned char>(bytes[at]) |
                         static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// A data page whose every record is a blob or the fragment of a record on another page.
bool holdsNoRecordHead(const std::string& page) {
    // The slot count sits at 22, and the four-byte slot entries start at 24 with the offset first.
    // A zero offset is an empty slot and is skipped. So is any offset whose 12-byte record header
    // would run past the page.
    const std::uint16_t count = u16(page, 22);
    for (std::uint16_t slot = 0; slot < count; ++slot) {
        const std::uint16_t offset = u16(page, 24 + 4u * slot);
        // A record with neither flag bit 4 nor 16 set counts as a record head, and one such record
        // disqualifies the page.
        if (offset && offset + 12u <= page.size() && !(u16(page, offset + 10u) & (4 | 16)))
            return false;
    }
    // A page with no slots is not picked, even though no slot disqualified it.
    return count > 0;
}

// Decides, from the type byte at 0, whether the damage targets this page. Data pages (type 5) are
// matched by the relation id at 20, either a fixed one or the caller's `relation`. Pointer pages
// (type 4) carry the relation at 26. Damages that damageCopy carries out elsewhere fall to default
// and match nothing, so the generic page loop leaves them alone.
bool wanted(const std::string& page, Damage damage, int relation) {
    const int type = static_cast<unsigned char>(page[0]);
    switch (damage) {
    case Damage::ZeroedPointerPages:
        // Only the caller's relation counts here, so a `relation` of 0 matches the pointer pages
        // of relation 0.
        return type == 4 && u16(page, 26) == relation;
    case Damage::ZeroedRdbPages:
        return type == 5 && u16(page, 20) == 0;
    case Damage::ZeroedRdbRelations:
        return type == 5 && u16(page, 20) == 6;
    case Damage::ZeroedRdbRelationsTails:
        return type == 5 && u16(page, 20) == 6 && holdsNoRecordHead(page);
    case Damage::ZeroedRdbRelationsSecond:
        // The u32 at 16 is taken as the page's place among the relation's data pages; 1 picks the
        // second one.
        return type == 5 && u16(page, 20) == 6 && u32(page, 16) == 1;
    case Damage::ZeroedRdbFormats:
        return type == 5 && u16(page, 20) == 8;
    case Damage::ZeroedFormatsAndFields:
        return type == 5 && (u16(page, 20) == 8 || u16(page, 20) == 5);
    case Damage::ZeroedDataPage:
        return type == 5 && u16(page, 20) == relation;
    case Damage::ZeroedTip:
    case Damage::FlippedTip:
        // Both TIP damages pick every type 3 page; damageCopy then chooses between flipping and
        // zeroing.
        return type == 3;
    case Damage::ZeroedRdbIndicesRoot:
        // Index root pages (type 6) hold the relation id at 16, not at 20.
        return type == 6 && u16(page, 16) == 4;
    case Damage::ZeroedGeneratorPages:
        return type == 9;
    case Damage::ZeroedRdbTriggersPage:
        // Sequence 0: the relation's first data page.
        return type == 5 && u16(page, 20) == 12 && u32(page, 16) == 0;
    default:
        return false;
    }
}

// Every state byte past the newest transaction, and one of the first, get bits set: what a
// page scribbled over looks like.
void flipStates(std::string& page, std::uint32_t newest) {
    // State bytes start after a 20-byte page header and hold four transactions each, two bits
    // apiece. Byte 20 therefore holds transactions 0 to 3, and 0x30 hits bits 4 and 5, those of
    // transaction 2.
    const std::size_t states = 20;
    page[states] = char(static_cast<unsigned char>(page[states]) ^ 0x30); // transaction 2
    // Starts eight transactions past newest, rounded down to a byte. For newest 100, newest's own
    // byte is 45, and the loop starts at byte 20 + 108/4 = 47 (transactions 108 to 111). From
    // there every 97th byte is XORed with 0x5a. If that start lies past the page, only byte 20
    // changes.
    for (std::size_t at = states + (newest + 8) / 4; at < page.size(); at += 97)
        page[at] = char(static_cast<unsigned char>(page[at]) ^ 0x5a);
}

} // namespace

// Readable name of each Damage, used in the error text damageCopy builds. A value outside the enum
// gets the empty string.
const char* damageName(Damage damage) {
    switch (damage) {
    case Damage::None:
        return "no damage";
    case Damage::ZeroedPointerPages:
        return "zeroed pointer pages";
    case Damage::ZeroedRdbPages:
        return "zeroed RDB$PAGES";
    case Damage::ZeroedRdbRelations:
        return "zeroed RDB$RELATIONS";
    case Damage::ZeroedGeneratorPages:
        return "zeroed generator pages";
    case Damage::LoadMarkedDead:
        return "loading transaction marked dead";
    case Damage::LoadMarkedLimbo:
        return "loading transaction marked in limbo";
    case Damage::TablePagesMarkedFree:
        return "table's pages marked free";
    case Damage::ZeroedRdbRelationsTails:
        return "zeroed blobs and fragments of RDB$RELATIONS";
    case Damage::ZeroedRdbRelationsSecond:
        return "zeroed second data page of RDB$RELATIONS";
    case Damage::ZeroedTip:
        return "zeroed TIP";
    case Damage::FlippedTip:
        return "bit-flipped TIP";
    case Damage::ZeroedHeader:
        return "zeroed header page";
    case Damage::ScrambledOldest:
        return "scrambled oldest transactions";
    case Damage::ZeroedRdbIndicesRoot:
        return "zeroed index root of RDB$INDICES";
    case Damage::ZeroedRdbTriggersPage:
        return "zeroed first page of RDB$TRIGGERS";
    case Damage::ZeroedRdbFormats:
        return "zeroed RDB$FORMATS";
    case Damage::ZeroedFormatsAndFields:
        return "zeroed RDB$FORMATS and RDB$RELATION_FIELDS";
    case Damage::ZeroedDataPage:
        return "zeroed data page";
    }
    return "";
}

std::vector<std::uint32_t> damageCopy(const std::string& from, const std::string& to, Damage damage,
                                      int relation, std::string* error) {
    std::string bytes = testsupport::readFile(from);
    // Files under 4096 bytes are refused before any header field is read.
    if (bytes.size() < 4096) {
        *error = "cannot read " + from;
        return {};
    }
    // The header gives the page size at 16 and the newest transaction at 36. Only FlippedTip uses
    // newest.
    const std::size_t pageSize = u16(bytes, 16);
    const std::uint32_t newest = u32(bytes, 36);
    std::vector<std::uint32_t> damaged;
    std::vector<std::size_t> candidates; // the table's data pages, for ZeroedDataPage
    if (damage == Damage::ZeroedHeader) {
        // Only page 0 is zeroed: wanted() matches nothing for this damage, so the page loop below
        // changes no other page.
        bytes.replace(0, pageSize, pageSize, '\0');
        damaged.push_back(0);
    }
    if (damage == Damage::TablePagesMarkedFree) {
        // The low 15 bits of the version field at 18 decide where page 1's bitmap starts: 20 bytes
        // into the page for version 11, 28 otherwise.
        const bool ods11 = (u16(bytes, 18) & 0x7fff) == 11;
        const std::size_t bits = pageSize + (ods11 ? 20 : 28); // in page 1, the first inventory
        // Every page from 1 on that belongs to the relation gets its bit set at byte bits +
        // number/8, bit number % 8. This covers data pages (relation at 20) and pointer pages
        // (relation at 26). With 4096-byte pages and a version other than 11, page 300 sets bit 4
        // of byte 4124 + 37 = 4161. Pages whose bit would fall past page 1 are skipped.
        for (std::size_t at = pageSize; at + pageSize <= bytes.size(); at += pageSize) {
            const bool ofTable = (bytes[at] == 5 && u16(bytes, at + 20) == relation) ||
                                 (bytes[at] == 4 && u16(bytes, at + 26) == relation);
            const std::size_t number = at / pageSize;
            if (!ofTable || bits + number / 8 >= 2 * pageSize)
                continue;
            bytes[bits + number / 8] = char(bytes[bits + number / 8] | 1 << (number % 8));
            damaged.push_back(std::uint32_t(number));
        }
    }
    if (damage == Damage::LoadMarkedDead || damage == Damage::LoadMarkedLimbo) {
        for (std::size_t at = pageSize; at + pageSize <= bytes.size(); at += pageSize) {
            // Only the relation's first data page with a nonzero slot count is used; the loop
            // breaks right after it.
            if (bytes[at] != 5 || u16(bytes, at + 20) != relation || !u16(bytes, at + 22))
                continue;
            // The first slot's offset, at 24, leads to its record, whose first four bytes are read
            // as the writing transaction.
            const std::uint32_t writer = u32(bytes, at + u16(bytes, at + 24));
            // The first TIP page found takes the change. writer/4 picks the byte and (writer % 4)
            // * 2 the shift, and the two bits become 1 for limbo or 2 for dead. Writer 10 changes
            // bits 4 and 5 of byte 22. Only that page's number is returned, and no change is made
            // to a later TIP page.
            for (std::size_t tip = pageSize; tip + pageSize <= bytes.size(); tip += pageSize) {
                if (bytes[tip] != 3)
                    continue;
                char& states = bytes[tip + 20 + writer / 4];
                const int shift = int(writer % 4) * 2;
                states = char((static_cast<unsigned char>(states) & ~(3 << shift)) |
                              (damage == Damage::LoadMarkedLimbo ? 1 : 2) << shift);
                damaged.push_back(std::uint32_t(tip / pageSize));
                break;
            }
            // Each of the three header fields that is above writer is brought down to it, written
            // byte by byte in little-endian order.
            for (const std::size_t field : {28, 32, 72}) // oldest interesting, active, snapshot
                if (u32(bytes, field) > writer)
                    for (int i = 0; i < 4; ++i)
                        bytes[field + std::size_t(i)] = char(writer >> (8 * i));
            break;
        }
    }
    if (damage == Damage::ScrambledOldest) {
        // The same four fixed bytes go into each of the three fields, and only page 0 is reported.
        for (const std::size_t at : {28, 32, 72}) // oldest interesting, active, snapshot (ODS 12+)
            bytes.replace(at, 4, std::string("\x12\x34\x56\x70", 4));
        damaged.push_back(0);
    }
    // The generic pass: every page after page 0 that wanted() picks is zeroed, or flipped for
    // FlippedTip. The loop condition skips it entirely for Damage::None.
    for (std::size_t at = pageSize; damage != Damage::None && at + pageSize <= bytes.size();
         at += pageSize) {
        std::string page = bytes.substr(at, pageSize);
        if (!wanted(page, damage, relation))
            continue;
        // For this damage, pages are only gathered here, so that the middle one can be chosen once
        // all are known.
        if (damage == Damage::ZeroedDataPage) {
            candidates.push_back(at);
            continue;
        }
        if (damage == Damage::FlippedTip)
            flipStates(page, newest);
        else
            page.assign(pageSize, '\0');
        bytes.replace(at, pageSize, page);
        damaged.push_back(std::uint32_t(at / pageSize));
    }
    if (!candidates.empty()) {
        // The middle one by count: 5 candidates give index 2, and 4 give index 2 as well.
        const std::size_t at = candidates[candidates.size() / 2];
        bytes.replace(at, pageSize, pageSize, '\0');
        damaged.push_back(std::uint32_t(at / pageSize));
    }
    // A damage that found nothing to change is an error, and no copy is written.
    if (damage != Damage::None && damaged.empty()) {
        *error = std::string("no page to damage for ") + damageName(damage);
        return {};
    }
    if (!testsupport::writeFile(to, bytes)) {
        *error = "cannot write " + to;
        return {};
    }
    // Damage::None returns a single marker, so that an empty vector keeps meaning failure.
    if (damaged.empty())
        damaged.push_back(0xffffffffu); // nothing damaged, by request
    return damaged;
}

} // namespace recovery_test
