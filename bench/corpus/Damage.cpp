/*
 * Implements the choices that make each damage repeatable and the editor that changes a copy's
 * bytes. CopyChoices draws from its seeded engine only through below, a plain modulo of the raw
 * output, so the same seed gives the same picks on every machine. Each DamageEditor change writes
 * into the caller's byte string and records the touched page and byte range in the caller's
 * Damage, which later tells what was lost.
 */
#include "Damage.h"

#include <algorithm>

namespace corpus {

std::vector<std::uint32_t> CopyChoices::pick(const std::vector<std::uint32_t>& from,
                                             std::size_t count) {
    // Drawing from a shrinking copy of the list keeps the chosen items all different; the result
    // is then sorted by value.
    std::vector<std::uint32_t> pool = from;
    std::vector<std::uint32_t> chosen;
    // A list shorter than count is taken whole, and an empty list or a count of 0 gives an empty
    // result.
    while (chosen.size() < count && !pool.empty()) {
        const std::size_t at = static_cast<std::size_t>(below(pool.size()));
        chosen.push_back(pool[at]);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
    }
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

std::vector<std::uint32_t> CopyChoices::itemOfCopy(const std::vector<std::uint32_t>& from) const {
    if (from.empty())
        return {};
    // Example: turn 4 with a list of 3 items takes from[1].
    return {from[static_cast<std::size_t>(turn_) % from.size()]};
}

std::string DamageEditor::page(std::uint32_t number) const {
    // Page n starts at byte n × pageSize; the number is widened first so the multiplication cannot
    // overflow 32 bits on large files.
    return bytes_.substr(std::size_t(number) * pageSize_, pageSize_);
}

void DamageEditor::touched(std::uint32_t page, std::uint64_t begin, std::uint64_t end) {
    // A page is listed once, in the order of its first change, while every change adds its own
    // range, so ranges may repeat or overlap.
    if (std::find(damage_.pages.begin(), damage_.pages.end(), page) == damage_.pages.end())
        damage_.pages.push_back(page);
    damage_.destroyed.push_back({begin, end});
}

void DamageEditor::zero(std::uint32_t page, std::uint32_t offset, std::uint32_t length) {
    const std::uint64_t begin = std::uint64_t(page) * pageSize_ + offset;
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(begin), length, '\0');
    touched(page, begin, begin + length);
}

void DamageEditor::invertByte(std::uint32_t page, std::uint32_t offset) {
    const std::uint64_t at = std::uint64_t(page) * pageSize_ + offset;
    bytes_[at] = static_cast<char>(~static_cast<unsigned char>(bytes_[at]));
    touched(page, at, at + 1);
}

void DamageEditor::flipBit(std::uint32_t page, std::uint32_t offset, unsigned bit) {
    const std::uint64_t at = std::uint64_t(page) * pageSize_ + offset;
    // Bit 0 is the lowest bit of the byte.
    bytes_[at] = static_cast<char>(static_cast<unsigned char>(bytes_[at]) ^ (1u << bit));
    touched(page, at, at + 1);
}

void DamageEditor::writeU32(std::uint32_t page, std::uint32_t offset, std::uint32_t value) {
    const std::uint64_t at = std::uint64_t(page) * pageSize_ + offset;
    for (int i = 0; i < 4; ++i)
        bytes_[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    touched(page, at, at + 4);
}

void DamageEditor::overwritePage(std::uint32_t page, const std::string& content) {
    const std::uint64_t begin = std::uint64_t(page) * pageSize_;
    // Only the first pageSize bytes of content are used.
    bytes_.replace(begin, pageSize_, content, 0, pageSize_);
    touched(page, begin, begin + pageSize_);
}

void DamageEditor::truncate(std::uint64_t size) {
    // Everything from the new size to the old end counts as destroyed, and truncatedTo records the
    // new length.
    damage_.destroyed.push_back({size, bytes_.size()});
    damage_.truncatedTo = size;
    bytes_.resize(size);
}

} // namespace corpus
