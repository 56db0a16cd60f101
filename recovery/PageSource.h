#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
class ReadOnlyFile;
}

namespace recovery {

using Page = std::vector<unsigned char>;

// The database file read one page at a time, read-only. A few recently read pages are kept,
// for the back versions, fragments and blobs that a record leads to; never the whole file.
class PageSource {
public:
    // None when the file cannot be opened for reading; the reason goes to *error.
    static std::unique_ptr<PageSource> open(const std::string& path, std::string* error);
    ~PageSource();
    PageSource(const PageSource&) = delete;
    PageSource& operator=(const PageSource&) = delete;

    // Until it is known, pages are read as 4096 bytes.
    void setPageSize(std::uint32_t pageSize);
    std::uint32_t pageSize() const { return pageSize_; }
    std::uint64_t fileSize() const { return fileSize_; }
    // The file's size as it is now, asked of the system again; none when it cannot be asked.
    // Not the size it had when opened: the file changed while it was read.
    std::optional<std::uint64_t> sizeNow() const;
    std::uint32_t pageCount() const;

    // The page, or null past the end of the file or on a read error (a short last page is
    // filled up with zeros). The pointer stays valid until the next call.
    const Page* page(std::uint32_t number);
    // `count` bytes at `offset`, for probing before the page size is known.
    bool readRaw(std::uint64_t offset, unsigned char* to, std::size_t count);
    // Reads the page into `into` without keeping it: for one pass over the whole file.
    bool readUncached(std::uint32_t number, Page& into);

    // Pages read from the file so far, for the benchmark.
    std::uint64_t pagesRead() const { return pagesRead_; }

private:
    explicit PageSource(std::unique_ptr<platform::ReadOnlyFile> file, std::uint64_t size);

    static constexpr std::size_t cachedPages = 64;
    std::unique_ptr<platform::ReadOnlyFile> file_;
    std::uint64_t fileSize_;
    std::uint32_t pageSize_ = 4096;
    std::uint64_t pagesRead_ = 0;
    std::list<std::pair<std::uint32_t, Page>> recent_; // most recent first
    std::unordered_map<std::uint32_t, std::list<std::pair<std::uint32_t, Page>>::iterator> index_;
};

} // namespace recovery
