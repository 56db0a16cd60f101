// Programs started with CreateProcessW as the console is: arguments, environment, working
// folder and exit status, on paths with spaces and accents.
//   CORRIGEX_RECORDING_TOOLS_DIR: the folder of the recording gfix.exe (tools/RecordingTool.cpp)
#include "Environment.h"
#include "FileSystem.h"
#include "Files.h"
#include "Process.h"
#include "ToolRecord.h"
#include "WideNames.h"

#include <doctest/doctest.h>

#include <windows.h>

#include <algorithm>

using testsupport::TempFolder;
using wintest::wide;

namespace {

// Ends the test's wait for a program that hangs.
constexpr DWORD longestRun = 30000;

// Gives false when there is no handle (-1, as a program that never started reports) or when the
// handle isn't signaled within longestRun (30 s), so a hung program fails the test rather than
// blocking it.
bool waitForEnd(platform::DetachedProcess& process) {
    return process.endHandle() != -1 &&
           WaitForSingleObject(reinterpret_cast<HANDLE>(process.endHandle()), longestRun) ==
               WAIT_OBJECT_0;
}

// Returns nullopt both for a program that didn't start and for one that didn't end in time, so a
// CHECK against a number fails in either case.
std::optional<int> runToEnd(const platform::StartRequest& request) {
    const auto process = platform::DetachedProcess::start(request);
    if (!process->started() || !waitForEnd(*process))
        return std::nullopt;
    // Once the end handle is signaled, isRunning must agree with it before the status is read.
    CHECK_FALSE(process->isRunning());
    return process->exitStatus();
}

// The recording stand-in copied to where the path holds spaces and accents.
std::string recordingToolIn(const TempFolder& dir) {
    // The built recording tool, whose folder comes from the CORRIGEX_RECORDING_TOOLS_DIR macro.
    const std::string tool = wintest::fromLinuxPath(CORRIGEX_RECORDING_TOOLS_DIR) + "\\gfix.exe";
    const std::string copy = dir.filePath("Programa com espaço ção\\gfix ã.exe");
    // The folder is made first because CopyFileW doesn't make missing folders. Its result is
    // ignored; a failed copy still shows as the empty string.
    CreateDirectoryW(wide(dir.filePath("Programa com espaço ção")).c_str(), nullptr);
    // TRUE makes the copy fail if the file is already there. The caller rejects the empty string
    // with REQUIRE_FALSE.
    return CopyFileW(wide(tool).c_str(), wide(copy).c_str(), TRUE) ? copy : std::string();
}

// A variable of this process's own environment, as it was again once the object goes.
class OwnVariable {
public:
    OwnVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t previous[4096];
        // The length is that of the value without its terminator when it fits, 0 when the variable
        // is absent or empty, and the size needed when it is longer than 4096.
        const DWORD length = GetEnvironmentVariableW(name, previous, 4096);
        if (length > 0 && length < 4096)
            previous_ = std::wstring(previous, length);
        SetEnvironmentVariableW(name, value);
    }
    // A null value makes SetEnvironmentVariableW delete the variable.
    ~OwnVariable() { SetEnvironmentVariableW(name_, previous_ ? previous_->c_str() : nullptr); }
    // Copies are deleted so that only one object restores the variable.
    OwnVariable(const OwnVariable&) = delete;
    OwnVariable& operator=(const OwnVariable&) = delete;

private:
    // The caller's pointer is kept, not a copy; the tests pass string literals, which outlive the
    // object.
    const wchar_t* name_;
    std::optional<std::wstring> previous_;
};

} // namespace

TEST_CASE("each argument arrives whole, at a program whose path has spaces and accents") {
    TempFolder dir;
    const std::string tool = recordingToolIn(dir);
    REQUIRE_FALSE(tool.empty());
    REQUIRE(CreateDirectoryW(wide(dir.filePath("Trabalho ã")).c_str(), nullptr));
    // These cover the Windows command-line quoting rules: an empty argument, a quote inside,
    // trailing backslashes that could escape a closing quote, runs of backslashes before a quote,
    // a UNC prefix, a tab, cmd's metacharacters and % that must stay literal, and characters from
    // more than one code page.
    const std::vector<std::string> arguments = {
        "-v",
        "Z:\\dados\\EMPRESA Ação.GDB",
        "",
        "a\"b",
        "fim\\",
        "C:\\pasta com espaço\\",
        "a\\\\b\\\\\"c",
        "\\\\servidor\\x",
        "tab\there",
        "%PATH%",
        "p w&|<>^!",
        "ção € ł",
        "\"",
    };
    platform::StartRequest request;
    request.program = tool;
    request.arguments = arguments;
    request.workingFolder = dir.filePath("Trabalho ã");
    // The tool records what it got in the file named by CORRIGEX_TOOL_RECORD and exits with
    // CORRIGEX_TOOL_EXIT.
    request.addedEnvironment = {{"CORRIGEX_TOOL_RECORD", dir.filePath("registro ç.txt")},
                                {"CORRIGEX_TOOL_EXIT", "3"}};
    // Status 3 comes only from CORRIGEX_TOOL_EXIT, so it also shows that the added environment
    // arrived.
    CHECK(runToEnd(request) == 3);
    const auto records = wintest::readToolRecords(dir.read("registro ç.txt"));
    REQUIRE(records.size() == 1);
    // The recorded name is the copy's file name without folder or .exe, so it was the copy at the
    // accented path that ran.
    CHECK(records[0].program == "gfix ã");
    CHECK(records[0].workingFolder == dir.filePath("Trabalho ã"));
    CHECK(records[0].arguments == arguments);
}

TEST_CASE("the environment: added, replaced and removed whatever the case of their names") {
    TempFolder dir;
    // The test's own environment gets variables first, so the request has something to replace and
    // remove. OwnVariable restores them when the test ends.
    const OwnVariable user(L"ISC_USER", L"SYSDBA");
    const OwnVariable password(L"ISC_PASSWORD", L"masterkey");
    const OwnVariable path(L"Path", L"C:\\windows\\system32");
    platform::StartRequest request;
    request.program = wintest::fromLinuxPath(CORRIGEX_ENVIRONMENT_RECORD);
    request.arguments = {dir.filePath("ambiente ç.txt")};
    // The names differ in case from the inherited ISC_PASSWORD and Path, so each must replace the
    // inherited one, not sit beside it. An empty value must still arrive as "name=".
    request.addedEnvironment = {{"isc_password", "p w&|>^%x!\"ç"},
                                {"PATH", "C:\\windows\\system32;C:\\Firebird ã"},
                                {"CorrigexVazio", ""}};
    // Removal by a third spelling of ISC_USER.
    request.removedEnvironment = {"Isc_User"};
    // The environment-record program writes each entry of its block to the named file, one line
    // per entry.
    CHECK(runToEnd(request) == 0);
    const std::string block = dir.read("ambiente ç.txt");
    std::vector<std::string> entries;
    // Splits at each '\n'. Text after the last newline is dropped: "A=1\nB=2\n" gives "A=1" and
    // "B=2".
    for (std::size_t at = 0, end; (end = block.find('\n', at)) != std::string::npos; at = end + 1)
        entries.push_back(block.substr(at, end - at));
    const auto has = [&entries](const std::string& entry) {
        // Exactly once: a duplicate also fails.
        return std::count(entries.begin(), entries.end(), entry) == 1;
    };
    CHECK(has("isc_password=p w&|>^%x!\"ç"));
    CHECK(has("PATH=C:\\windows\\system32;C:\\Firebird ã"));
    CHECK(has("CorrigexVazio="));
    // Each name once, and sorted as Windows wants the block: by name, without regard to case.
    // Wine appends its own (WINE..., SystemDrive, SystemRoot) to every program's block.
    std::vector<std::string> names;
    for (const std::string& entry : entries) {
        // The search starts at 1, so names that begin with '=' keep it: "=C:=C:\\x" gives "=C:".
        std::string name = entry.substr(0, entry.find('=', 1));
        // Upper-cases ASCII letters only, leaving bytes from 0x80 up untouched, so names compare
        // without regard to case.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
            return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        });
        const bool wineOwn =
            name.compare(0, 4, "WINE") == 0 || name == "SYSTEMDRIVE" || name == "SYSTEMROOT";
        if (!wineOwn)
            names.push_back(name);
    }
    CHECK(std::count(names.begin(), names.end(), "ISC_USER") == 0);
    CHECK(std::count(names.begin(), names.end(), "ISC_PASSWORD") == 1);
    CHECK(std::count(names.begin(), names.end(), "PATH") == 1);
    // On upper-cased, sorted names, any two spellings of one name, such as Path and PATH, would be
    // neighbours and be caught here.
    CHECK(std::adjacent_find(names.begin(), names.end()) == names.end());
    CHECK(std::is_sorted(names.begin(), names.end()));
}

TEST_CASE("the exit status, once the program ended, and never while it runs") {
    platform::StartRequest request;
    request.program = platform::commandInterpreterPath();
    // 259 is STILL_ACTIVE: an ended program's status, not a sign that it still runs.
    for (const int status : {0, 3, 259}) {
        CAPTURE(status);
        // /d skips cmd's AutoRun commands; /c runs the command and ends, and "exit N" sets the
        // status.
        request.arguments = {"/d", "/c", "exit " + std::to_string(status)};
        CHECK(runToEnd(request) == status);
    }
    // The program stays running until it is terminated below.
    request.arguments = {"/d", "/c", "pause"}; // its console gets no key
    request.windowTitle = "CorrigexBase ção";
    const auto waiting = platform::DetachedProcess::start(request);
    REQUIRE(waiting->started());
    CHECK(waiting->processId() > 0);
    CHECK(waiting->isRunning());
    // Nothing while running, so the 259 above can only be an ended program's status.
    CHECK_FALSE(waiting->exitStatus());
    // endHandle is used here as the process handle. TerminateProcess makes 7 its exit status.
    TerminateProcess(reinterpret_cast<HANDLE>(waiting->endHandle()), 7);
    REQUIRE(waitForEnd(*waiting));
    CHECK_FALSE(waiting->isRunning());
    CHECK(waiting->exitStatus() == 7);
}

// A tool that grows the database without end is ended, with everything it started.
TEST_CASE("a program that grows a bounded file past the limit is ended with what it started") {
    TempFolder dir;
    // Each pass of the loop appends 40 digits plus CRLF, 42 bytes, without end.
    REQUIRE(dir.write("grow.bat", "@echo off\r\n:a\r\n"
                                  "echo 0123456789012345678901234567890123456789>>grow.gdb\r\n"
                                  "goto a\r\n"));
    platform::StartRequest request;
    request.program = platform::commandInterpreterPath();
    // The outer cmd starts an inner one that runs the script, so ending only the direct child
    // would leave the writer alive.
    request.arguments = {"/d", "/c", "cmd /d /c grow.bat"};
    request.workingFolder = dir.path();
    request.fileSizeLimit = 4096;
    request.boundedFiles = {dir.filePath("grow.gdb")};
    const auto process = platform::DetachedProcess::start(request);
    REQUIRE(waitForEnd(*process));
    CHECK(process->stoppedAtSizeLimit());
    const std::size_t size = dir.read("grow.gdb").size();
    // The limit is seen only after the file passes it, so the file ends larger than 4096.
    CHECK(size > 4096);
    Sleep(1000);
    // A second later the file has the same size, so no process of the tree is still appending.
    CHECK(dir.read("grow.gdb").size() == size); // the inner cmd is gone too

    // Within the limit, a program ends as it would.
    request.arguments = {"/d", "/c", "exit 3"};
    // A file nothing writes, so the limit never applies.
    request.boundedFiles = {dir.filePath("small.gdb")};
    const auto within = platform::DetachedProcess::start(request);
    REQUIRE(waitForEnd(*within));
    CHECK(within->exitStatus() == 3);
    CHECK_FALSE(within->stoppedAtSizeLimit());
}

TEST_CASE("a program that is not there is not started, and says why") {
    TempFolder dir;
    platform::StartRequest request;
    for (const std::string& missing :
         {dir.filePath("não existe.exe"), dir.filePath("falta\\gfix.exe"), std::string()}) {
        CAPTURE(missing);
        request.program = missing;
        const auto process = platform::DetachedProcess::start(request);
        CHECK_FALSE(process->started());
        CHECK(platform::kindOf(process->startError()) == platform::ErrorKind::NotFound);
        // A program that didn't start has no end handle (-1) and no status, and startAndForget
        // fails the same way.
        CHECK(process->endHandle() == -1);
        CHECK_FALSE(process->isRunning());
        CHECK_FALSE(process->exitStatus());
        CHECK_FALSE(platform::startAndForget(request));
    }
    // Never looked up on the PATH.
    request.program = "cmd.exe";
    // The working folder has no cmd.exe either, so a bare name finds nothing there or on the PATH.
    request.workingFolder = dir.path();
    CHECK_FALSE(platform::DetachedProcess::start(request)->started());
    request.program = platform::commandInterpreterPath();
    request.arguments = {"/d", "/c", "exit 0"};
    // startAndForget reports only that the start succeeded; the test doesn't wait for the program.
    CHECK(platform::startAndForget(request));
}

TEST_CASE("the program's own path, the command interpreter and variables by any case") {
    const std::string own = platform::ownProgramPath();
    const std::string name = "\\test_win32_process.exe";
    CHECK(platform::fileExists(own));
    // Guards the compare below from a path shorter than the name.
    REQUIRE(own.size() > name.size());
    CHECK(own.compare(own.size() - name.size(), name.size(), name) == 0);

    const std::string interpreter = platform::commandInterpreterPath();
    CHECK(platform::fileExists(interpreter));
    {
        // commandInterpreterPath gives the same file while ComSpec names one that doesn't exist.
        const OwnVariable comSpec(L"ComSpec", L"C:\\não\\existe\\cmd.exe");
        CHECK(platform::commandInterpreterPath() == interpreter);
    }
    const OwnVariable variable(L"CorrigexTeste", L"ação");
    // A lookup by another case finds the variable, and its accented value arrives as UTF-8.
    CHECK(platform::environmentVariable("CORRIGEXTESTE") == std::string("ação"));
    const OwnVariable empty(L"CorrigexVazio", L"");
    // A variable set to empty gives an empty string, unlike a missing one, which gives nothing.
    CHECK(platform::environmentVariable("corrigexvazio") == std::string());
    CHECK_FALSE(platform::environmentVariable("CorrigexFalta"));
}
