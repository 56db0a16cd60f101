/*
 * Reads a whole Firebird 3 database file into memory and answers questions about its pages by
 * offset arithmetic: page n starts at n times the page size. read checks the header before
 * anything else. The other methods take the page number and in-page offset as given and do no
 * bounds checks.
 */
#include "PageFile.h"

#include "OdsLayout.h"

#include <fstream>
#include <sstream>

namespace corpus {

std::optional<PageFile> PageFile::read(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // Checked after the copy, so a missing file and a failed read give the same error.
    if (!in) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    std::string bytes = content.str();
    // The first page must be a header page whose ODS version, with its top bit masked off, is
    // major 12; the 1024-byte floor keeps these header reads inside the buffer.
    if (bytes.size() < 1024 || static_cast<unsigned char>(bytes[0]) != ods::headerPage ||
        (ods::readU16(bytes, ods::headerOdsVersionAt) & 0x7fff) != ods::odsMajor) {
        *error = path + " is not a Firebird 3 database";
        return std::nullopt;
    }
    const unsigned pageSize = ods::readU16(bytes, ods::headerPageSizeAt);
    // Only powers of two from 4096 to 16384 pass; 8192 passes, while 6144 fails the bit test
    // because 6144 & 6143 is not zero.
    if (pageSize < 4096 || pageSize > 16384 || (pageSize & (pageSize - 1)) != 0) {
        *error = path + ": page size " + std::to_string(pageSize);
        return std::nullopt;
    }
    return PageFile(std::move(bytes), pageSize);
}

std::string PageFile::page(std::uint32_t number) const {
    // substr gives a shorter last page when the file does not end on a page boundary, and throws
    // for a start past the end.
    return bytes_.substr(std::size_t(number) * pageSize_, pageSize_);
}

unsigned PageFile::u16(std::uint32_t page, std::size_t at) const {
    return ods::readU16(bytes_, std::size_t(page) * pageSize_ + at);
}

std::uint32_t PageFile::u32(std::uint32_t page, std::size_t at) const {
    return ods::readU32(bytes_, std::size_t(page) * pageSize_ + at);
}

unsigned char PageFile::typeOf(std::uint32_t page) const {
    return static_cast<unsigned char>(bytes_[std::size_t(page) * pageSize_ + ods::pageTypeAt]);
}

// Each page type keeps its relation number at its own offset, so the type decides which 16-bit
// field is read.
int PageFile::relationOf(std::uint32_t page) const {
    switch (typeOf(page)) {
    case ods::dataPage:
        return static_cast<int>(u16(page, ods::dataRelationAt));
    case ods::pointerPage:
        return static_cast<int>(u16(page, ods::pointerRelationAt));
    case ods::indexRootPage:
        return static_cast<int>(u16(page, ods::rootRelationAt));
    case ods::btreePage:
        return static_cast<int>(u16(page, ods::btreeRelationAt));
    default:
        return -1;
    }
}

int PageFile::indexOf(std::uint32_t page) const {
    if (typeOf(page) != ods::btreePage)
        return -1;
    // The index number is a single byte.
    return static_cast<unsigned char>(bytes_[std::size_t(page) * pageSize_ + ods::btreeIndexAt]);
}

std::vector<std::uint32_t> PageFile::pagesOfType(unsigned char type, int relation) const {
    std::vector<std::uint32_t> pages;
    // A linear scan of every page; a relation of -1 keeps the pages of all relations.
    for (std::uint32_t page = 0; page < pageCount(); ++page) {
        if (typeOf(page) == type && (relation < 0 || relationOf(page) == relation))
            pages.push_back(page);
    }
    return pages;
}

} // namespace corpus
