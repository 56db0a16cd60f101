/*
 * Checks parseFollowerArguments on good and bad argument lists. Each parse yields one of two
 * results: a request that names the measure, the files and the tool, or an error text with no
 * request.
 */
#include "FollowerArguments.h"

#include <doctest/doctest.h>

using namespace follow;

TEST_CASE("a read file, a log and the tool with its arguments") {
    const ParsedArguments parsed = parseFollowerArguments(
        {"--lidos", "a b.gdb", "--log", "ARQUIVO.LOG", "--", "gbak.exe", "-B", "--", "x"});
    REQUIRE(parsed.request);
    CHECK(parsed.request->measure == Measure::Read);
    CHECK(parsed.request->measuredFile == "a b.gdb");
    CHECK(parsed.request->logFile == "ARQUIVO.LOG");
    CHECK(parsed.request->tool == "gbak.exe");
    // The second "--" stays among the tool's arguments, because only the first one separates the
    // follower's options from the tool's.
    CHECK(parsed.request->toolArguments == std::vector<std::string>{"-B", "--", "x"});
}

TEST_CASE("a written file with its total") {
    const ParsedArguments parsed = parseFollowerArguments(
        {"--gravados", "novo.gdb", "--total-de", "Temp.gdb", "--", "gbak.exe"});
    REQUIRE(parsed.request);
    CHECK(parsed.request->measure == Measure::Written);
    CHECK(parsed.request->totalFile == "Temp.gdb");
    CHECK(parsed.request->toolArguments.empty());
}

// Each list carries the same marker value in a refused place: after an unknown option, as a stray
// word, as a second measure, as a total beside --lidos, as a log with no tool, with no "--", or
// with nothing after it.
TEST_CASE("wrong arguments are refused without naming what was given") {
    const std::vector<std::vector<std::string>> wrong = {
        {"--senha", "s3gr3d0", "--", "gbak"},
        {"--lidos", "a", "s3gr3d0", "--", "gbak"},
        {"--lidos", "a", "--gravados", "s3gr3d0", "--", "gbak"},
        {"--lidos", "a", "--total-de", "s3gr3d0", "--", "gbak"},
        {"--log", "s3gr3d0", "--", "gbak"},
        {"--lidos", "s3gr3d0"},
        {"--lidos", "s3gr3d0", "--"},
    };
    for (const auto& arguments : wrong) {
        const ParsedArguments parsed = parseFollowerArguments(arguments);
        CHECK_FALSE(parsed.request);
        CHECK_FALSE(parsed.error.empty());
        // The error must not quote the refused value.
        CHECK(parsed.error.find("s3gr3d0") == std::string::npos);
    }
}
