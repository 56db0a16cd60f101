#pragma once

#include <cstdint>

// Where things are in the pages of Firebird's database files, ODS 11 (Firebird 2.5), 12 (3.0)
// and 13 (4.0, 5.0). Offsets are from the start of a page or of a record header.
namespace recovery::layout {

// Every page starts with its type; ODS 12 and later also name the page's own number.
enum PageType : std::uint8_t {
    undefinedPage = 0,
    headerPage = 1,
    inventoryPage = 2, // page inventory (PIP): which pages are free
    transactionPage = 3,
    pointerPage = 4,
    dataPage = 5,
    indexRootPage = 6,
    indexPage = 7,
    blobPage = 8,
    generatorPage = 9,
    scnPage = 10,
};
inline constexpr int pageTypeOffset = 0;
inline constexpr int pageFlagsOffset = 1;
inline constexpr int pageNumberOffset = 12; // ODS 12 and later
inline constexpr int pageHeaderSize = 16;

// Header page (page 0).
inline constexpr int hdrPageSize = 16;
inline constexpr int hdrOdsVersion = 18; // the major version, 0x8000 set by Firebird
inline constexpr int hdrPages = 20;      // first pointer page of RDB$PAGES
inline constexpr int hdrOldestTransaction = 28;
inline constexpr int hdrOldestActive = 32;
inline constexpr int hdrNextTransaction = 36;
inline constexpr int hdrFlags = 42;
inline constexpr int hdrOldestSnapshotOds11 = 76;
inline constexpr int hdrOldestSnapshot = 72; // ODS 12 and later
inline constexpr int hdrOdsMinorOds11 = 62;
inline constexpr int hdrOdsMinor = 64;              // ODS 12 and later
inline constexpr int hdrTransactionHighOds12 = 124; // four 16-bit high words
inline constexpr int hdrTransactionHighOds13 = 120;
inline constexpr std::uint16_t odsFirebirdFlag = 0x8000;
inline constexpr std::uint16_t hdrEncrypted = 0x40; // ODS 12 and later

// Page inventory: one bit a page, set when the page is free.
inline constexpr int pipBitsOds11 = 20;
inline constexpr int pipBits = 28;

// Pointer page: a relation's data page numbers, then a few bits for each of them.
inline constexpr int ppgSequence = 16;
inline constexpr int ppgNext = 20;
inline constexpr int ppgCount = 24;
inline constexpr int ppgRelation = 26;
inline constexpr int ppgPages = 32;
// The slots of a pointer page: a page number and its state bits each; since ODS 12 a byte of
// state, and a whole number of extents of 8 pages.
inline constexpr std::uint32_t dataPagesPerPointerPage(std::uint32_t pageSize, int odsMajor) {
    return odsMajor == 11 ? (pageSize - ppgPages) * 8 / (32 + 2)
                          : ((pageSize - ppgPages) * 8 / (32 + 8)) & ~7u;
}

// Index root page: the relation's indices, after their count.
inline constexpr int irtRelation = 16;
inline constexpr int irtCount = 18;

// Transaction inventory: two bits a transaction.
inline constexpr int tipNext = 16;
inline constexpr int tipStates = 20;

// Data page: a slot directory of (offset, length) pairs after the header.
inline constexpr int dpgSequence = 16;
inline constexpr int dpgRelation = 20;
inline constexpr int dpgCount = 22;
inline constexpr int dpgSlots = 24;
inline constexpr int dpgSlotSize = 4;
inline constexpr int dataPageStructSize = 28; // with one slot, as the engine counts it

// Record header: transaction, back version, flags, format; fragments add the next fragment.
inline constexpr int rhdTransaction = 0;
inline constexpr int rhdBackPage = 4;
inline constexpr int rhdBackLine = 8;
inline constexpr int rhdFlags = 10;
inline constexpr int rhdFormat = 12;
inline constexpr int rhdTransactionHigh = 14; // with rhdLongTransaction
inline constexpr int rhdFragmentPage = 16;    // with rhdIncomplete
inline constexpr int rhdFragmentLine = 20;
inline constexpr int rhdSize = 13;
inline constexpr int rhdeSize = 16;
inline constexpr int rhdfSize = 22;

enum RecordFlag : std::uint16_t {
    rhdDeleted = 1,
    rhdChain = 2, // an older version
    rhdFragment = 4,
    rhdIncomplete = 8, // continues in another fragment
    rhdBlob = 16,
    rhdDelta = 32, // an older version kept as differences from the newer one
    rhdStreamBlob = 32,
    rhdLarge = 64,
    rhdDamaged = 128,
    rhdLongTransaction = 1024, // ODS 12 and later
    rhdNotPacked = 2048,       // ODS 13.1: stored as it is, not compressed
};

// Blob header, stored as a record of the relation that owns the blob.
inline constexpr int blhLeadPage = 0;
inline constexpr int blhFlags = 10;
inline constexpr int blhLevel = 12;
inline constexpr int blhCount = 16; // segments
inline constexpr int blhLength = 20;
inline constexpr int blhSize = 28;

// Blob page: data, or (level 2) the numbers of data pages.
inline constexpr int blpLeadPage = 16;
inline constexpr int blpLength = 24;
inline constexpr int blpData = 28;
inline constexpr std::uint8_t blpPointers = 1;

inline constexpr std::uint16_t firstUserRelation = 128;

} // namespace recovery::layout
