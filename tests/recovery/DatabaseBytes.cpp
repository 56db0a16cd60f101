/*
 * Loads a whole database file into memory and reads or writes little-endian fields in it by file
 * offset. The page size comes from the 16-bit field at offset 16, and every page-level accessor
 * multiplies a page number by it. On a data page the slot count sits at offset 22, and from offset
 * 24 each slot takes 4 bytes: a record offset, then a length. `relationIdOf` asks isql for a
 * table's id instead of reading it from the bytes.
 */
#include "DatabaseBytes.h"

#include "Files.h"
#include "FirebirdTools.h"

namespace recovery_test {

// A file shorter than 1024 bytes, or one whose page size is below 1024, comes back empty with
// `pageSize_` left at 0, so callers check `empty()` before using `pageCount()`.
DatabaseBytes DatabaseBytes::load(const std::string& path) {
    DatabaseBytes file;
    file.bytes_ = testsupport::readFile(path);
    if (file.bytes_.size() < 1024)
        file.bytes_.clear();
    else
        file.pageSize_ = file.u16(16);
    if (file.pageSize_ < 1024)
        file.bytes_.clear();
    return file;
}

bool DatabaseBytes::save(const std::string& path) const {
    return testsupport::writeFile(path, bytes_);
}

// Low byte first; for example, the bytes 0x00 0x10 give 0x1000 = 4096. `at()` throws
// `std::out_of_range` for an offset past the end.
std::uint16_t DatabaseBytes::u16(std::size_t at) const {
    return std::uint16_t(static_cast<unsigned char>(bytes_.at(at)) |
                         static_cast<unsigned char>(bytes_.at(at + 1)) << 8);
}

std::uint32_t DatabaseBytes::u32(std::size_t at) const {
    return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16;
}

void DatabaseBytes::put16(std::size_t at, std::uint16_t value) {
    bytes_.at(at) = char(value & 0xff);
    bytes_.at(at + 1) = char(value >> 8);
}

void DatabaseBytes::put32(std::size_t at, std::uint32_t value) {
    put16(at, std::uint16_t(value & 0xffff));
    put16(at + 2, std::uint16_t(value >> 16));
}

std::uint8_t DatabaseBytes::pageType(std::uint32_t page) const {
    return static_cast<unsigned char>(bytes_.at(pageOffset(page)));
}

// Page 0, where the page size is read, is never scanned; the relation id is the 16-bit field at
// page offset 20.
std::vector<std::uint32_t> DatabaseBytes::dataPages(int relation) const {
    std::vector<std::uint32_t> pages;
    for (std::uint32_t page = 1; page < pageCount(); ++page)
        if (pageType(page) == 5 && u16(pageOffset(page) + 20) == relation)
            pages.push_back(page);
    return pages;
}

std::vector<std::uint32_t> DatabaseBytes::pagesOfType(int type) const {
    std::vector<std::uint32_t> pages;
    for (std::uint32_t page = 1; page < pageCount(); ++page)
        if (pageType(page) == type)
            pages.push_back(page);
    return pages;
}

std::uint16_t DatabaseBytes::slotCount(std::uint32_t page) const {
    return u16(pageOffset(page) + 22);
}

// Slot n's offset sits at 24 + 4n and its length at 26 + 4n; for example, slot 2 reads offsets 32
// and 34.
std::uint16_t DatabaseBytes::slotOffset(std::uint32_t page, std::uint16_t slot) const {
    return u16(pageOffset(page) + 24 + 4u * slot);
}

std::uint16_t DatabaseBytes::slotLength(std::uint32_t page, std::uint16_t slot) const {
    return u16(pageOffset(page) + 26 + 4u * slot);
}

// A slot whose offset is 0 is empty, and gives file offset 0.
std::size_t DatabaseBytes::recordAt(std::uint32_t page, std::uint16_t slot) const {
    const std::uint16_t offset = slotOffset(page, slot);
    return offset ? pageOffset(page) + offset : 0;
}

// The flags are the 16-bit field 10 bytes into the record; an empty slot gives 0.
std::uint16_t DatabaseBytes::recordFlags(std::uint32_t page, std::uint16_t slot) const {
    const std::size_t record = recordAt(page, slot);
    return record ? u16(record + 10) : 0;
}

int relationIdOf(const FirebirdTools& tools, const std::string& database,
                 const std::string& table) {
    // The '@' prefix marks where the id starts in isql's output.
    const ToolRun run = tools.isql("SET HEADING OFF;\nSELECT '@' || RDB$RELATION_ID FROM"
                                   " RDB$RELATIONS WHERE RDB$RELATION_NAME = '" +
                                       table + "';\n",
                                   database);
    const std::size_t at = run.output.find('@');
    // Gives -1 when no '@' came back, for example for a table that does not exist.
    return at == std::string::npos ? -1 : std::stoi(run.output.substr(at + 1));
}

} // namespace recovery_test
