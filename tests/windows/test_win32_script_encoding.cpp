// What cmd.exe reads in a script, and which passwords it hands on whole through "%ToolPassword%".
// Run under pt_BR (with-wine does): OEM code page 850, ANSI code page 1252.
//   CORRIGEX_RECORDING_TOOLS_DIR: the folder of the recording gfix.exe (tools/RecordingTool.cpp)
#include "FileSystem.h"
#include "Files.h"
#include "Process.h"
#include "ScriptEncoding.h"
#include "ToolRecord.h"
#include "WideNames.h"

#include <doctest/doctest.h>

#include <windows.h>

TEST_CASE("the script's bytes are code page 850, and a character it lacks has none") {
    REQUIRE(GetOEMCP() == 850);
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"C:\\Dados\\Ação.gdb", std::string("C:\\Dados\\A\x87\xc6o.gdb")},
        {"Relatório nº 1 á", std::string("Relat\xa2rio n\xa7 1 \xa0")},
        {"", std::string()},
        {"C:\\Dados\\50 €.gdb", std::nullopt}, // 850 has no euro sign
        {"C:\\Dados\\Łódź.gdb", std::nullopt}, // best fit would make it "Lodz"
        {"a → b", std::nullopt},
        {"\xff\xfe", std::nullopt}, // not UTF-8
    };
    for (const auto& [text, bytes] : cases) {
        CAPTURE(text);
        CHECK(platform::inScriptEncoding(text) == bytes);
    }
}

// cmd reads the script in 850, the tools their arguments in 1252: "ı" is in the first only, and
// the tools would get "EMPRESAi.GDB", another file.
TEST_CASE("a path reaches the tools unchanged only when the ANSI code page holds it") {
    const std::pair<const char*, bool> cases[] = {
        {"C:\\Dados\\Ação.gdb", true},
        {"C:\\Dados\\50 €.gdb", true},
        {"C:\\Dados\\EMPRESAı.GDB", false},
        {"C:\\Dados\\Łódź.gdb", false},
    };
    for (const auto& [text, unchanged] : cases) {
        CAPTURE(text);
        CHECK(platform::reachesToolsUnchanged(text) == unchanged);
    }
    CHECK(platform::inScriptEncoding("C:\\Dados\\EMPRESAı.GDB"));
}

namespace {

struct PasswordCase {
    const char* value;
    bool passes;
};

const PasswordCase passwords[] = {
    {"masterkey", true}, {"p w&|<>^!", true}, // quoted, cmd's own characters are only text
    {"ção", true},       {"50€", true},       // 1252 has the euro sign
    {"a\\b", true}, // a backslash before anything but the closing quote is a backslash
    {"", true},          {"a\"b", false},  // ends the quotes
    {"50%", false},                        // wine's cmd expands the value again
    {"%PATH%", false},   {"a\nb", false},  // ends cmd's line
    {"a\tb", false},     {"fim\\", false}, // \" would be a quote inside the argument
    {"Łódź", false},                       // 1252 lacks Ł: the tools would get "Lodz" or "?"
    {"\xff", false},
};

} // namespace

TEST_CASE("the passwords cmd hands on whole through a quoted variable") {
    REQUIRE(GetACP() == 1252);
    for (const PasswordCase& c : passwords) {
        CAPTURE(c.value);
        CHECK(platform::canPassThroughScriptVariable(c.value) == c.passes);
    }
}

TEST_CASE("a password said to pass reaches the tool whole, and the path in 850 too") {
    testsupport::TempFolder dir;
    const std::string tool = wintest::fromLinuxPath(CORRIGEX_RECORDING_TOOLS_DIR) + "\\gfix.exe";
    const std::string database = dir.filePath("EMPRESA Ação b.gdb");
    const auto toolBytes = platform::inScriptEncoding(tool);
    const auto databaseBytes = platform::inScriptEncoding(database);
    REQUIRE(toolBytes);
    REQUIRE(databaseBytes);
    REQUIRE_FALSE(platform::writeLines(
        dir.filePath("comand.bat"),
        {"@Echo off\r\n",
         "\"" + *toolBytes + "\" -password \"%ToolPassword%\" \"" + *databaseBytes + "\"\r\n"}));
    platform::StartRequest request;
    request.program = platform::commandInterpreterPath();
    request.arguments = {"/d", "/c", "comand.bat"};
    request.workingFolder = dir.path();
    for (const PasswordCase& c : passwords) {
        if (!c.passes)
            continue;
        CAPTURE(c.value);
        request.addedEnvironment = {{"ToolPassword", c.value},
                                    {"CORRIGEX_TOOL_RECORD", dir.filePath("registro.txt")}};
        const auto console = platform::DetachedProcess::start(request);
        REQUIRE(console->started());
        REQUIRE(WaitForSingleObject(reinterpret_cast<HANDLE>(console->endHandle()), 30000) ==
                WAIT_OBJECT_0);
        CHECK(console->exitStatus() == 0);
        const auto records = wintest::readToolRecords(dir.read("registro.txt"));
        REQUIRE(records.size() == 1);
        CHECK(records[0].arguments == std::vector<std::string>{"-password", c.value, database});
        platform::deleteFile(dir.filePath("registro.txt"));
    }
}
