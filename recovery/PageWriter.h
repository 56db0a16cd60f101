#pragma once

#include "PageSource.h"

#include <cstdint>
#include <string>

// Pages and records written as the engine writes them, for a mended copy of a database.
namespace recovery {

void put16(unsigned char* at, std::uint16_t value);
void put32(unsigned char* at, std::uint32_t value);

// Firebird's run-length compression of a record's bytes.
std::string packRecord(const std::string& raw);

// An empty page of the type, with what the engine checks of every page: its own number (ODS
// 12 and later) or the checksum Firebird 2.5 writes.
Page newPage(std::uint32_t pageSize, std::uint8_t type, std::uint32_t number, int odsMajor);

// A data page of the relation filled with records of transaction 0 (always committed), their
// slots at the front and their bytes from the end.
class DataPageWriter {
public:
    DataPageWriter(std::uint32_t pageSize, std::uint32_t number, int odsMajor,
                   std::uint16_t relation, std::uint32_t sequence);
    // The record's unpacked bytes, in the format; false when the page has no room left.
    bool add(const std::string& raw, std::uint8_t format);
    std::uint16_t records() const { return count_; }
    Page& page() { return page_; }

private:
    Page page_;
    std::size_t end_;
    std::uint16_t count_ = 0;
};

} // namespace recovery
