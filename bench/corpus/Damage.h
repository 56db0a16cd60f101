#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace corpus {

// Bytes of a file, [begin, end).
struct FileRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// What one damage did to a copy.
struct Damage {
    std::vector<std::uint32_t> pages; // the pages whose bytes it changed, in order, once each
    std::vector<FileRange> destroyed; // the bytes whose content is lost
    std::optional<std::uint64_t> truncatedTo;
    std::string description; // e.g. "zeroed data pages 310, 977 of ORDERS"
};

// The choices of one copy's damage, the same for the same kind, page size and copy on every
// machine: the engine's raw numbers are standard, the library's distributions are not, so none
// is used.
class CopyChoices {
public:
    // turn: the copy's number plus the rank of its page size (0 for 4 KB, 1 for 8 KB, ...), so
    // that where each page size has few copies they still take turns.
    CopyChoices(int turn, std::uint64_t seed) : turn_(turn), engine_(seed) {}
    int turn() const { return turn_; }
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : engine_() % n; }
    // `count` different items of the list (all of them when it holds fewer), in list order.
    std::vector<std::uint32_t> pick(const std::vector<std::uint32_t>& from, std::size_t count);
    // The copy's own item of a short list, so that as many copies as it has items all differ:
    // turn n takes item n (modulo its size). Empty for an empty list.
    std::vector<std::uint32_t> itemOfCopy(const std::vector<std::uint32_t>& from) const;

private:
    int turn_;
    std::mt19937_64 engine_;
};

// Changes to a copy's bytes, each one noted in the damage.
class DamageEditor {
public:
    DamageEditor(std::string& bytes, std::uint32_t pageSize, Damage& damage)
        : bytes_(bytes), pageSize_(pageSize), damage_(damage) {}

    std::uint32_t pageSize() const { return pageSize_; }
    std::string page(std::uint32_t number) const;
    void zeroPage(std::uint32_t page) { zero(page, 0, pageSize_); }
    void zero(std::uint32_t page, std::uint32_t offset, std::uint32_t length);
    void invertByte(std::uint32_t page, std::uint32_t offset);
    void flipBit(std::uint32_t page, std::uint32_t offset, unsigned bit);
    void writeU32(std::uint32_t page, std::uint32_t offset, std::uint32_t value);
    // The page's content replaced by another page's, as a write sent to the wrong place.
    void overwritePage(std::uint32_t page, const std::string& content);
    void truncate(std::uint64_t size);

private:
    void touched(std::uint32_t page, std::uint64_t begin, std::uint64_t end);

    std::string& bytes_;
    std::uint32_t pageSize_;
    Damage& damage_;
};

} // namespace corpus
