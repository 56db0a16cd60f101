#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corpus {

// A whole database file held in memory, read page by page as Firebird 3 lays it out.
class PageFile {
public:
    // nullopt, with *error, when the file cannot be read or its header is not one of ODS 12.
    static std::optional<PageFile> read(const std::string& path, std::string* error);

    std::uint32_t pageSize() const { return pageSize_; }
    std::uint32_t pageCount() const {
        return static_cast<std::uint32_t>(bytes_.size() / pageSize_);
    }
    const std::string& bytes() const { return bytes_; }
    std::string page(std::uint32_t number) const;

    unsigned char typeOf(std::uint32_t page) const;
    // The relation a data, pointer, index root or b-tree page belongs to; -1 for other pages.
    int relationOf(std::uint32_t page) const;
    // The index a b-tree page belongs to; -1 for other pages.
    int indexOf(std::uint32_t page) const;
    std::vector<std::uint32_t> pagesOfType(unsigned char type, int relation = -1) const;

    unsigned u16(std::uint32_t page, std::size_t at) const;
    std::uint32_t u32(std::uint32_t page, std::size_t at) const;

private:
    PageFile(std::string bytes, std::uint32_t pageSize)
        : bytes_(std::move(bytes)), pageSize_(pageSize) {}

    std::string bytes_;
    std::uint32_t pageSize_;
};

} // namespace corpus
