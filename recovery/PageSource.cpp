/*
 * Reads the database file through a read-only platform file whose size is taken once at open; page
 * counts and end-of-file checks use that size. Pages come either straight into a caller's buffer
 * for a sequential pass or through a cache of the 64 most recently used pages, kept as a list for
 * recency plus a map from page number to list position.
 */
#include "PageSource.h"

#include "ReadOnlyFile.h"
#include "SystemError.h"

namespace recovery {

std::unique_ptr<PageSource> PageSource::open(const std::string& path, std::string* error) {
    platform::SystemError failure;
    std::unique_ptr<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open(path, &failure);
    std::int64_t size = -1;
    if (file)
        size = file->size(&failure);
    // A file that opens but whose size cannot be had is refused as well.
    if (!file || size < 0) {
        if (error)
            *error = platform::systemErrorText(failure);
        return nullptr;
    }
    return std::unique_ptr<PageSource>(
        new PageSource(std::move(file), static_cast<std::uint64_t>(size)));
}

PageSource::PageSource(std::unique_ptr<platform::ReadOnlyFile> file, std::uint64_t size)
    : file_(std::move(file)), fileSize_(size) {}

PageSource::~PageSource() = default;

std::optional<std::uint64_t> PageSource::sizeNow() const {
    platform::SystemError failure;
    const std::int64_t size = file_->size(&failure);
    if (size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

void PageSource::setPageSize(std::uint32_t pageSize) {
    // Cached pages were read at the old size and offsets, so the cache is emptied whenever the
    // size changes.
    if (pageSize == pageSize_)
        return;
    pageSize_ = pageSize;
    recent_.clear();
    index_.clear();
}

std::uint32_t PageSource::pageCount() const {
    // Rounds up, so a short last page counts: 10000 bytes at 4096 gives 3 pages.
    return static_cast<std::uint32_t>((fileSize_ + pageSize_ - 1) / pageSize_);
}

bool PageSource::readRaw(std::uint64_t offset, unsigned char* to, std::size_t count) {
    const std::int64_t n = file_->readAt(offset, to, count);
    return n == static_cast<std::int64_t>(count);
}

bool PageSource::readUncached(std::uint32_t number, Page& into) {
    const std::uint64_t offset = std::uint64_t(number) * pageSize_;
    if (offset >= fileSize_)
        return false;
    // Zero-filled first, so a short read at the end leaves the rest of the page as zeros.
    into.assign(pageSize_, 0);
    const std::int64_t n = file_->readAt(offset, into.data(), pageSize_);
    // Any positive byte count is success; only successful reads count toward pagesRead_.
    if (n <= 0)
        return false;
    ++pagesRead_;
    return true;
}

const Page* PageSource::page(std::uint32_t number) {
    const auto found = index_.find(number);
    if (found != index_.end()) {
        // splice moves the hit to the front without invalidating the iterators in index_.
        recent_.splice(recent_.begin(), recent_, found->second);
        return &recent_.front().second;
    }
    Page read;
    if (!readUncached(number, read))
        return nullptr;
    // At capacity the least recently used page is evicted, which is why a returned pointer lasts
    // only until the next call.
    if (recent_.size() >= cachedPages) {
        index_.erase(recent_.back().first);
        recent_.pop_back();
    }
    recent_.emplace_front(number, std::move(read));
    index_[number] = recent_.begin();
    return &recent_.front().second;
}

} // namespace recovery
