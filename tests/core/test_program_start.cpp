/*
 * Tests startProgram, which either claims the working folder for one program or refuses with a
 * text and an exit status, and can also hand back notices left by an earlier run. The cases cover
 * a second start in a folder already claimed, a lock file whose place is taken by a folder or a
 * symbolic link, a folder nothing can be written to, an overlong tool password, and a record of an
 * interrupted copy. Each case uses its own TempFolder, so no case sees another's lock. The copy
 * case scopes its first start in a block, so the last start in that case runs after that start is
 * gone.
 */
#include "Files.h"
#include "Messages.h"
#include "ProgramStart.h"
#include "SymbolicLinks.h"

#include <doctest/doctest.h>

#include <filesystem>
#ifndef _WIN32
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using testsupport::TempFolder;

namespace {

// Returns empty when the start was not refused, so a comparison with a message fails as a plain
// mismatch instead of reading an empty refusal.
std::string refusalText(const ProgramStart& start) {
    return start.refusal ? start.refusal->text : std::string();
}

// Built with an empty detail, so only the fixed wording of the message is used.
const std::string lockRefused = messages::lockNotPossible("");
// Only the text before the first colon is compared, so any lock refusal matches whatever reason
// follows the colon; rfind from position 0 is a starts-with test.
bool isLockRefusal(const std::string& text) {
    return text.rfind(lockRefused.substr(0, lockRefused.find(':')), 0) == 0;
}

} // namespace

// The first ProgramStart stays alive through the second start, so the folder is still claimed when
// the second one is refused with exit status 1.
TEST_CASE("one program per working folder") {
    TempFolder work;
    ProgramStart first = startProgram(ToolSettings(), work.path());
    CHECK_FALSE(first.refusal);
    CHECK(first.claim);
    const ProgramStart second = startProgram(ToolSettings(), work.path());
    REQUIRE(second.refusal);
    CHECK(second.refusal->text == messages::programAlreadyOpen);
    CHECK(second.refusal->exitStatus == 1);
}

// Anything planted in the lock file's place must not let two programs share a folder.
TEST_CASE("a lock that cannot be taken in a folder that can be written stops the program") {
    TempFolder work;
    // A directory holds the lock file's name, so the lock cannot be made as a file even though the
    // folder itself is writable.
    std::filesystem::create_directory(std::filesystem::u8path(work.filePath("CorrigexBase.lock")));
    const ProgramStart start = startProgram(ToolSettings(), work.path());
    CHECK(isLockRefusal(refusalText(start)));
    // A refused start carries no claim.
    CHECK_FALSE(start.claim);
}

TEST_CASE("a link planted as the lock file stops the program") {
    TempFolder work;
    // The link's target holds known text, so the last check shows the start neither wrote through
    // the link nor truncated its target.
    REQUIRE(work.write("outro", "someone's file"));
    // Where a symbolic link cannot be made, the case returns early instead of failing.
    if (testsupport::skippedWithoutLink(testsupport::makeSymbolicLink(
            work.filePath("outro"), work.filePath("CorrigexBase.lock"))))
        return;
    const ProgramStart start = startProgram(ToolSettings(), work.path());
    CHECK(isLockRefusal(refusalText(start)));
    CHECK(work.read("outro") == "someone's file");
}

#ifndef _WIN32
// Root writes into any folder: for this test it may not.
TEST_CASE("in a folder nothing can be written to, no lock is needed") {
    TempFolder work;
    // Owner read and search only: the folder can be listed, but no file can be created in it.
    std::filesystem::permissions(work.path(), std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_exec);
    // Version 3 of the capability interface fills two data words; the first holds capabilities 0
    // to 31, which include CAP_DAC_OVERRIDE.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    REQUIRE(::syscall(SYS_capget, &header, data) == 0);
    const auto saved = data[0].effective;
    // Only the effective bit is cleared, so a process running as root also sees the folder as
    // unwritable, while the permitted set still holds the capability for the restore below.
    data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    ::syscall(SYS_capset, &header, data);
    // startProgram runs between the two capset calls, so only this start sees the reduced rights.
    const ProgramStart start = startProgram(ToolSettings(), work.path());
    data[0].effective = saved;
    ::syscall(SYS_capset, &header, data);
    // Full owner rights come back before the checks, so the folder can be removed when work goes
    // out of scope.
    std::filesystem::permissions(work.path(), std::filesystem::perms::owner_all);
    // Neither refused nor claimed: where nothing can be written, no lock is taken.
    CHECK_FALSE(start.refusal);
    CHECK_FALSE(start.claim);
}
#endif

TEST_CASE("a password longer than the tools take is refused at start") {
    TempFolder work;
    ToolSettings settings;
    // Exactly longestToolPassword characters still starts, and one character more is refused.
    settings.password = std::string(longestToolPassword, 'p');
    CHECK_FALSE(startProgram(settings, work.path()).refusal);
    settings.password += 'p';
    const ProgramStart start = startProgram(settings, work.path());
    CHECK(refusalText(start) == messages::toolPasswordTooLong);
    CHECK_FALSE(start.claim);
}

// What a copy the program was stopped in the middle of left is told at the next start, once.
TEST_CASE("a copy cut short is told at the next start") {
    // Each pair is whether the partial copy exists and whether a notice is expected; the notice is
    // given only when that file is still there.
    const std::pair<bool, bool> cases[] = {{true, true}, {false, false}};
    for (const auto& [partialThere, told] : cases) {
        CAPTURE(partialThere);
        TempFolder work;
        const std::string database = work.filePath("EMPRESA.GDB");
        // The record COPIA.TXT lists the database path and then the partial file's path, one per
        // line.
        const std::string partial = database + ".antes-do-reparo.incompleta";
        REQUIRE(work.write("COPIA.TXT", database + "\n" + partial + "\n"));
        if (partialThere)
            REQUIRE(work.write("EMPRESA.GDB.antes-do-reparo.incompleta", "part of it"));
        {
            const ProgramStart start = startProgram(ToolSettings(), work.path());
            CHECK_FALSE(start.refusal);
            // When the partial file exists, notices holds a single halfCopyLeft message naming
            // both paths; otherwise it is empty.
            CHECK(start.notices ==
                  (told ? std::vector<std::string>{messages::halfCopyLeft(database, partial)}
                        : std::vector<std::string>()));
            // A second program, refused, leaves the folder's records to the first.
            CHECK(startProgram(ToolSettings(), work.path()).notices.empty());
        }
        // In both cases the first start removes the record, while the partial file itself stays
        // exactly as it was.
        CHECK_FALSE(work.exists("COPIA.TXT"));
        CHECK(work.exists("EMPRESA.GDB.antes-do-reparo.incompleta") == partialThere);
        // A third start finds no record, so the notice is given at most once.
        CHECK(startProgram(ToolSettings(), work.path()).notices.empty());
    }
}
