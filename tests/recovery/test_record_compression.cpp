// Firebird's record compression and differences, on hand-made bytes: what the real databases
// rarely show (long runs of ODS 13.1, padding, damaged input).
#include "RecordCompression.h"

#include <doctest/doctest.h>

using recovery::applyDifferences;
using recovery::unpackRecord;

namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (const int b : list)
        s += static_cast<char>(b);
    return s;
}

std::string unpacked(const std::string& input, bool longRuns, bool* ok,
                     std::size_t limit = 1 << 20) {
    std::string out;
    *ok = unpackRecord(reinterpret_cast<const unsigned char*>(input.data()), input.size(), longRuns,
                       limit, out);
    return out;
}

} // namespace

TEST_CASE("compressed records unpack, and unsound ones are refused") {
    struct Case {
        const char* name;
        std::string input;
        bool longRuns;
        bool sound;
        std::string output;
    };
    const Case cases[] = {
        {"bytes as they are", bytes({3, 'a', 'b', 'c'}), false, true, "abc"},
        {"a run", bytes({-5, 'x', 1, 'y'}), false, true, "xxxxxy"},
        {"padding", bytes({2, 'a', 'b', 0, -3, 'z', 0}), false, true, "abzzz"},
        {"run of 128", bytes({-128, ' '}), false, true, std::string(128, ' ')},
        {"ODS 13.1 run of 300", bytes({-1, 0x2c, 0x01, 'q'}), true, true, std::string(300, 'q')},
        {"ODS 13.1 run of 70000", bytes({-2, 0x70, 0x11, 0x01, 0x00, 0}), true, true,
         std::string(70000, '\0')},
        {"long run before ODS 13.1", bytes({-1, 0x2c, 0x01, 'q'}), false, false, ""},
        {"bytes missing", bytes({4, 'a', 'b'}), false, false, ""},
        {"run without its byte", bytes({2, 'a', 'b', -9}), false, false, ""},
        {"long run without its count", bytes({-2, 1, 0}), true, false, ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        bool ok = false;
        const std::string out = unpacked(c.input, c.longRuns, &ok);
        CHECK(ok == c.sound);
        if (c.sound)
            CHECK(out == c.output);
    }
    bool ok = true;
    unpacked(bytes({-100, 'x'}), false, &ok, 99);
    CHECK_FALSE(ok); // longer than any record of the format may be
}

TEST_CASE("an older version is rebuilt from its differences and the newer version") {
    const std::string newer = "0123456789ABCDEF";
    std::string older;
    // Keep 4, replace 3, keep the rest.
    REQUIRE(applyDifferences(bytes({-4, 3, 'x', 'y', 'z', -9}), newer, older, 1 << 20));
    CHECK(older == "0123xyz789ABCDEF");
    // Differences reaching past the newer version make the older one longer.
    REQUIRE(applyDifferences(bytes({-16, 2, '!', '?'}), newer, older, 1 << 20));
    CHECK(older == newer + "!?");
    // ... and stopping early makes it shorter.
    REQUIRE(applyDifferences(bytes({-10}), newer, older, 1 << 20));
    CHECK(older == "0123456789");
    CHECK_FALSE(applyDifferences(bytes({5, 'a'}), newer, older, 1 << 20));
    // Skips that reach far past any record are damage, not room to make.
    std::string farSkips;
    for (int i = 0; i < 20000; ++i)
        farSkips += static_cast<char>(-128);
    farSkips += "\x01z";
    CHECK_FALSE(applyDifferences(farSkips, newer, older, 1 << 20));
    CHECK(older.size() <= newer.size());
}
