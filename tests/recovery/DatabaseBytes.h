#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A database file's bytes held whole, for a test to write damage into: its pages by type and
// relation, the slots of a data page, and little-endian fields anywhere.
namespace recovery_test {

class DatabaseBytes {
public:
    // The page size from the header page; an empty object when the file cannot be read.
    static DatabaseBytes load(const std::string& path);
    bool save(const std::string& path) const;

    bool empty() const { return bytes_.empty(); }
    std::size_t pageSize() const { return pageSize_; }
    std::size_t pageCount() const { return bytes_.size() / pageSize_; }
    std::string& bytes() { return bytes_; }
    const std::string& bytes() const { return bytes_; }

    std::uint16_t u16(std::size_t at) const;
    std::uint32_t u32(std::size_t at) const;
    void put16(std::size_t at, std::uint16_t value);
    void put32(std::size_t at, std::uint32_t value);

    std::size_t pageOffset(std::uint32_t page) const { return std::size_t(page) * pageSize_; }
    std::uint8_t pageType(std::uint32_t page) const;
    // Data pages (type 5) of the relation, in file order.
    std::vector<std::uint32_t> dataPages(int relation) const;
    std::vector<std::uint32_t> pagesOfType(int type) const;

    // A data page's slots: the count, and each slot's record offset (from the page's start)
    // and length.
    std::uint16_t slotCount(std::uint32_t page) const;
    std::uint16_t slotOffset(std::uint32_t page, std::uint16_t slot) const;
    std::uint16_t slotLength(std::uint32_t page, std::uint16_t slot) const;
    // The offset in the file of the slot's record; 0 for an empty slot.
    std::size_t recordAt(std::uint32_t page, std::uint16_t slot) const;
    std::uint16_t recordFlags(std::uint32_t page, std::uint16_t slot) const;

private:
    std::string bytes_;
    std::size_t pageSize_ = 0;
};

// The relation id of a table, as isql reads it from RDB$RELATIONS.
class FirebirdTools;
int relationIdOf(const FirebirdTools& tools, const std::string& database, const std::string& table);

} // namespace recovery_test
