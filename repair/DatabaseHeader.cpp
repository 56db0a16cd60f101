#include "DatabaseHeader.h"

#include "FileSystem.h"

#include <algorithm>

namespace {

// The header page of every InterBase and Firebird on-disk structure begins alike: the page
// type (1) in its first byte, then at byte 16 the page size and at 18 the structure's version,
// little-endian.
constexpr std::size_t pageSizeOffset = 16;
constexpr std::size_t versionOffset = 18;
constexpr unsigned char headerPageType = 1;

unsigned readU16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

bool isPageSize(unsigned size) {
    return size >= 1024 && size <= 32768 && (size & (size - 1)) == 0;
}

// The page size the header gives, when it is the header of a known structure; 0 otherwise.
unsigned headerPageSize(const std::string& start) {
    if (start.size() < versionOffset + 2 || static_cast<unsigned char>(start[0]) != headerPageType)
        return 0;
    const unsigned version = readU16(start, versionOffset) & 0x7fff; // high bit: Firebird
    const unsigned size = readU16(start, pageSizeOffset);
    return version >= 8 && version <= 20 && isPageSize(size) ? size : 0;
}

} // namespace

int restorePageSizeFor(const std::string& databasePath) {
    const auto header = platform::readStart(databasePath, databaseHeaderBytes);
    const unsigned size = header ? headerPageSize(*header) : 0;
    if (size == 0)
        return defaultRestorePageSize;
    return std::max(static_cast<int>(size), defaultRestorePageSize);
}

bool looksLikeDatabase(const std::string& start, std::uint64_t fileSize) {
    const unsigned size = headerPageSize(start);
    return size != 0 && fileSize % size == 0 && fileSize / size > 1;
}
