// Every entry of the page reader on a file of any bytes: it must end, within its memory, and
// never read outside what it was given.
#include "DatabaseFileReader.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::asDatabaseFile(data, size);
    if (path.empty())
        return 0;
    std::string error;
    const std::unique_ptr<recovery::DatabaseFileReader> reader =
        recovery::DatabaseFileReader::open(path, &error);
    if (!reader)
        return 0;
    reader->notes();
    for (const recovery::TableInfo& table : reader->tables()) {
        std::size_t bytes = 0;
        reader->readRows(
            table,
            [&](recovery::Row&& row) {
                for (const recovery::FieldValue& value : row.values)
                    if (const auto* blob = std::get_if<recovery::value::Blob>(&value))
                        bytes += blob->bytes.size();
            },
            [](recovery::Row&&) {});
    }
    reader->metadataCounts();
    return 0;
}
