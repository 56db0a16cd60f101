#pragma once

#include <cstdint>
#include <string>

// Where Firebird 3 (on-disk structure 12) keeps what the corpus reads and damages, from
// src/jrd/ods.h and src/jrd/ods.cpp of Firebird 3.0. All numbers are little-endian.
namespace ods {

enum PageType : unsigned char {
    headerPage = 1,
    pageInventoryPage = 2,
    transactionInventoryPage = 3,
    pointerPage = 4,
    dataPage = 5,
    indexRootPage = 6,
    btreePage = 7,
    blobPage = 8,
    generatorPage = 9,
};

// Every page: type, flags, ..., its own number at 12.
inline constexpr std::size_t pageTypeAt = 0;
inline constexpr std::size_t pageFlagsAt = 1;
inline constexpr std::size_t pageNumberAt = 12;

// Header page.
inline constexpr std::size_t headerPageSizeAt = 16;
inline constexpr std::size_t headerOdsVersionAt = 18;
inline constexpr std::size_t headerOldestTransactionAt = 28;
inline constexpr std::size_t headerOldestActiveAt = 32;
inline constexpr std::size_t headerNextTransactionAt = 36;
inline constexpr std::size_t headerOldestSnapshotAt = 72;

// Data page: sequence in the relation, relation, count of lines, then (offset, length) per line.
inline constexpr std::size_t dataSequenceAt = 16;
inline constexpr std::size_t dataRelationAt = 20;
inline constexpr std::size_t dataCountAt = 22;
inline constexpr std::size_t dataLinesAt = 24;
inline constexpr std::size_t dataLineSize = 4;
inline constexpr std::size_t dataPageSize = 28; // sizeof(data_page), one line included

// Pointer page: the data page numbers of the relation, in order of their sequence.
inline constexpr std::size_t pointerSequenceAt = 16;
inline constexpr std::size_t pointerNextAt = 20;
inline constexpr std::size_t pointerCountAt = 24;
inline constexpr std::size_t pointerRelationAt = 26;
inline constexpr std::size_t pointerPagesAt = 32;

// Index root page and b-tree page.
inline constexpr std::size_t rootRelationAt = 16;
inline constexpr std::size_t rootCountAt = 18;
inline constexpr std::size_t btreeRelationAt = 28;
inline constexpr std::size_t btreeIndexAt = 32;

// Blob page (level 1 and 2 blobs): the blob's data, or the numbers of its data pages.
inline constexpr std::size_t blobPageLengthAt = 24;
inline constexpr std::size_t blobPageDataAt = 28;
inline constexpr unsigned char blobPointersFlag = 0x01;

// Transaction inventory page: two bits per transaction from 20 on.
inline constexpr std::size_t tipTransactionsAt = 20;

// Record header; a fragmented record's header names the page and line of its next fragment.
inline constexpr std::size_t recordFlagsAt = 10;
inline constexpr std::size_t recordHeaderSize = 13;
inline constexpr std::size_t fragmentedHeaderSize = 22;
inline constexpr std::size_t fragmentPageAt = 16;
inline constexpr std::size_t fragmentLineAt = 20;
inline constexpr unsigned recordDeleted = 1;
inline constexpr unsigned recordChain = 2;
inline constexpr unsigned recordFragment = 4;
inline constexpr unsigned recordIncomplete = 8;
inline constexpr unsigned recordBlob = 16;

// Blob header, stored as a record: its level, then the page numbers of a level 1 or 2 blob.
inline constexpr std::size_t blobLevelAt = 12;
inline constexpr std::size_t blobHeaderSize = 28;

inline constexpr int odsMajor = 12;
inline constexpr int firstUserRelation = 128;

// ods.cpp: dataPagesPerPP and maxRecsPerDP.
inline std::uint32_t dataPagesPerPointerPage(std::uint32_t pageSize) {
    return ((pageSize - pointerPagesAt) * 8 / (32 + 8)) & ~7u;
}

inline std::uint32_t maxRecordsPerDataPage(std::uint32_t pageSize) {
    return (pageSize - dataPageSize) / (dataLineSize + recordHeaderSize);
}

inline unsigned readU16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

inline std::uint32_t readU32(const std::string& bytes, std::size_t at) {
    return readU16(bytes, at) | static_cast<std::uint32_t>(readU16(bytes, at + 2)) << 16;
}

inline void writeU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

} // namespace ods
