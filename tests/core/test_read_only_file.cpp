/*
 * Checks platform::ReadOnlyFile. open reports failure through a SystemError, and size gives the
 * byte length. readAt copies from an offset, returns fewer bytes only at the end and 0 past it,
 * and never alters the file.
 */
#include "Files.h"
#include "ReadOnlyFile.h"

#include <doctest/doctest.h>

#include <string>

using platform::ReadOnlyFile;
using platform::SystemError;

TEST_CASE("a read-only file reads at any offset, short only at its end, and never changes") {
    testsupport::TempFolder dir;
    std::string bytes;
    // Bytes from i * 7 wrap around, so consecutive bytes differ and a read from the wrong offset
    // shows up as different bytes.
    for (int i = 0; i < 10000; ++i)
        bytes += static_cast<char>(i * 7);
    REQUIRE(dir.write("banco ç.gdb", bytes)); // a name that is not ASCII
    const std::string path = dir.filePath("banco ç.gdb");

    SystemError error;
    const auto file = ReadOnlyFile::open(path, &error);
    REQUIRE_MESSAGE(file, error.code);
    CHECK(file->size() == 10000);
    char buffer[4096];
    CHECK(file->readAt(4096, buffer, sizeof buffer) == 4096);
    CHECK(std::string(buffer, 4096) == bytes.substr(4096, 4096));
    // From offset 8192 only 10000 - 8192 = 1808 bytes remain, so the read returns fewer bytes than
    // the buffer holds.
    CHECK(file->readAt(8192, buffer, sizeof buffer) == 10000 - 8192);
    CHECK(std::string(buffer, 10000 - 8192) == bytes.substr(8192));
    CHECK(file->readAt(20000, buffer, sizeof buffer) == 0);
    CHECK(dir.read("banco ç.gdb") == bytes);

    // Another program may go on writing the file while it is open here.
    REQUIRE(dir.write("banco ç.gdb", std::string(10000, 'x')));
    // The open file sees the new contents, so reads go to the file itself and not to a snapshot
    // taken at open.
    CHECK(file->readAt(0, buffer, 16) == 16);
    CHECK(std::string(buffer, 16) == std::string(16, 'x'));

    CHECK_FALSE(ReadOnlyFile::open(dir.filePath("missing.gdb"), &error));
    CHECK(error.code != 0);
}
