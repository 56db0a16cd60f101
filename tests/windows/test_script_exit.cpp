// Runs batch scripts as the Windows program will, cmd.exe /d /v:off /c comand.bat in a console of
// its own, and checks the exit status its parent gets from GetExitCodeProcess and, for the
// program's own scripts, whether the success mark was written.
//   test_script_exit <folder of the recording tools, a Linux or Windows path>
#include "CommandScript.h"
#include "Files.h"
#include "ToolRecord.h"
#include "WideNames.h"

#include "WineFiles.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using wine_files::windowsPath;
using wine_files::writeFile;

int failures = 0;

DWORD runScript(const std::wstring& folder) {
    std::wstring commandLine = L"cmd.exe /d /v:off /c comand.bat";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.lpTitle = const_cast<wchar_t*>(L"comand.bat");
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                        nullptr, folder.c_str(), &startup, &process))
        return 0xFFFFFFFF;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD status = 0xFFFFFFFE;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

void check(const char* name, const std::wstring& folder, const std::string& script,
           DWORD expected) {
    if (!writeFile(folder + L"\\comand.bat", script)) {
        std::printf("FAIL %s: cannot write the script\n", name);
        ++failures;
        return;
    }
    const DWORD status = runScript(folder);
    std::printf("%s %s: status %lu, expected %lu\n", status == expected ? "ok" : "FAIL", name,
                status, expected);
    if (status != expected)
        ++failures;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Passo 2's own script, its tool ending with `toolStatus`: only a tool that succeeded leaves
// the mark, whatever its status otherwise (a crash's is negative).
void checkStepScript(const char* name, const std::wstring& folder, const wchar_t* toolStatus,
                     bool succeeds) {
    SetEnvironmentVariableW(L"CORRIGEX_TOOL_EXIT", toolStatus);
    ScriptDetails details;
    details.successToken = "passo2-5eed-ok";
    std::string script;
    // Without its pauses, which would wait for a key in the console.
    for (const std::string& line : commandScriptLines(2, "root", "Z:\\nada.gdb", details))
        script += line == "pause\r\n" ? std::string() : line;
    DeleteFileW((folder + L"\\comand.ok").c_str());
    check(name, folder, script, succeeds ? 0 : 1);
    const bool marked = exists(folder + L"\\comand.ok");
    std::printf("%s %s: %s\n", marked == succeeds ? "ok" : "FAIL", name,
                marked ? "success mark written" : "no success mark");
    if (marked != succeeds)
        ++failures;
}

// Passo 3's own script with the salvage after it: gbak crashes (0xC0000005) after writing part
// of Backup.gbk. The recording gbak stands in for the salvage too, with "-Y Backup.gbk": as gbak
// does with its log, it writes there only where no file is, as the salvage makes its files new.
void checkCrashedBackup(const std::wstring& folder, const std::wstring& gbak) {
    SetEnvironmentVariableW(L"CORRIGEX_TOOL_EXIT", L"-1073741819,0");
    SetEnvironmentVariableW(L"CORRIGEX_TOOL_WRITE_PART", L"gbak");
    ScriptDetails details;
    details.successToken = "passo3-5eed-ok";
    details.helpers.salvage = helperCommand(wintest::utf8(gbak), "-Y Backup.gbk");
    std::string script;
    for (const std::string& line : commandScriptLines(3, "root", "Z:\\nada.gdb", details))
        script += line == "pause\r\n" ? std::string() : line;
    for (const wchar_t* name : {L"\\comand.ok", L"\\Backup.gbk", L"\\ARQUIVO.LOG"})
        DeleteFileW((folder + name).c_str());
    DeleteFileW((folder + L"\\record.txt").c_str());
    check("Passo 3, gbak crashed after part of the backup", folder, script, 0);
    const std::string backup = testsupport::readFile(wintest::utf8(folder + L"\\Backup.gbk"));
    const bool made = backup.rfind("gbak (stand-in):", 0) == 0;
    std::printf("%s the part gbak left went before the salvage made the backup: %s\n",
                made ? "ok" : "FAIL", backup.c_str());
    if (!made)
        ++failures;
    SetEnvironmentVariableW(L"CORRIGEX_TOOL_WRITE_PART", nullptr);
}

// Passo 2's own script in a folder whose disk is full once the tool ran: the mark cannot be
// written, and the step fails instead of showing its success line.
int checkFullDisk(const std::wstring& folder) {
    ScriptDetails details;
    details.successToken = "passo2-5eed-ok";
    std::string script;
    for (const std::string& line : commandScriptLines(2, "root", "Z:\\nada.gdb", details))
        script += line == "pause\r\n" ? std::string() : line;
    DeleteFileW((folder + L"\\comand.ok").c_str());
    if (!writeFile(folder + L"\\comand.bat", script)) {
        std::printf("FAIL: cannot write the script\n");
        return 1;
    }
    const HANDLE filler = CreateFileW((folder + L"\\filler").c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string block(4096, '\0');
    DWORD written = 0;
    while (WriteFile(filler, block.data(), 4096, &written, nullptr) && written == 4096) {
    }
    while (WriteFile(filler, block.data(), 1, &written, nullptr) && written == 1) {
    }
    CloseHandle(filler);
    SetEnvironmentVariableW(L"CORRIGEX_TOOL_EXIT", L"0");
    const DWORD status = runScript(folder);
    const std::string mark = testsupport::readFile(wintest::utf8(folder + L"\\comand.ok"));
    const bool failed = status == 1 && mark.find("passo2") == std::string::npos;
    std::printf("%s Passo 2 on a full disk: status %lu, mark \"%s\"\n", failed ? "ok" : "FAIL",
                status, mark.c_str());
    DeleteFileW((folder + L"\\filler").c_str());
    return failed ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    const bool fullDisk = argc == 4 && std::wstring(argv[2]) == L"--disco-cheio";
    if (argc != 2 && !fullDisk) {
        std::printf("usage: test_script_exit <folder of the recording tools> "
                    "[--disco-cheio <folder on a small file system of its own>]\n");
        return 2;
    }
    char gfix[MAX_PATH];
    WideCharToMultiByte(GetOEMCP(), 0, (windowsPath(argv[1]) + L"\\gfix.exe").c_str(), -1, gfix,
                        MAX_PATH, nullptr, nullptr);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"corrigex-exit-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    SetEnvironmentVariableW(L"CORRIGEX_TOOL_RECORD", (folder + L"\\record.txt").c_str());
    if (fullDisk) {
        SetEnvironmentVariableW(L"PATH",
                                (windowsPath(argv[1]) + L";C:\\windows\\system32").c_str());
        const int result = checkFullDisk(windowsPath(argv[3]));
        DeleteFileW((folder + L"\\record.txt").c_str());
        RemoveDirectoryW(folder.c_str());
        return result;
    }

    const std::string call = std::string("\"") + gfix + "\" -v \"Z:\\nada.gdb\"\r\n";
    const std::string branch = "if errorlevel 1 goto falha\r\nexit /b 0\r\n"
                               ":falha\r\nEcho Ocorreu um erro.\r\nexit /b 2\r\n";
    check("exit /b 7", folder, "@Echo off\r\nexit /b 7\r\n", 7);
    check("end without exit", folder, "@Echo off\r\nEcho fim\r\n", 0);
    SetEnvironmentVariableW(L"CORRIGEX_TOOL_EXIT", L"0");
    check("tool status 0", folder, "@Echo off\r\n" + call + branch, 0);
    SetEnvironmentVariableW(L"CORRIGEX_TOOL_EXIT", L"1");
    check("tool status 1, errorlevel branch", folder, "@Echo off\r\n" + call + branch, 2);
    SetEnvironmentVariableW(L"CORRIGEX_TOOL_EXIT", L"255");
    check("tool status 255, errorlevel branch", folder, "@Echo off\r\n" + call + branch, 2);

    // The program's own script, finding gfix.exe on the PATH as it would in Firebird's folder;
    // with delayed expansion on in the registry, which /v:off must overrule.
    SetEnvironmentVariableW(L"PATH", (windowsPath(argv[1]) + L";C:\\windows\\system32").c_str());
    HKEY processor = nullptr;
    const DWORD on = 1;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Command Processor", 0, nullptr, 0,
                    KEY_SET_VALUE, nullptr, &processor, nullptr);
    RegSetValueExW(processor, L"DelayedExpansion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on),
                   sizeof on);
    checkStepScript("Passo 2, tool status 0", folder, L"0", true);
    checkStepScript("Passo 2, tool status 3", folder, L"3", false);
    checkStepScript("Passo 2, tool crashed (0xC0000005)", folder, L"-1073741819", false);
    // Delayed expansion would take "!w!" for a variable and eat it. Wine 8's cmd ignores the
    // registry's DelayedExpansion, so here only Windows' own cmd would need the /v:off.
    DeleteFileW((folder + L"\\record.txt").c_str());
    SetEnvironmentVariableW(L"ToolPassword", L"p!w!x");
    checkStepScript("Passo 2, a password with !", folder, L"0", true);
    const std::vector<wintest::ToolRecord> records =
        wintest::readToolRecords(testsupport::readFile(wintest::utf8(folder + L"\\record.txt")));
    const bool whole = records.size() == 1 && records[0].arguments.size() > 5 &&
                       records[0].arguments[5] == "p!w!x";
    std::printf("%s the password reached the tool whole\n", whole ? "ok" : "FAIL");
    if (!whole)
        ++failures;
    RegDeleteValueW(processor, L"DelayedExpansion");
    RegCloseKey(processor);
    SetEnvironmentVariableW(L"ToolPassword", nullptr);
    checkCrashedBackup(folder, windowsPath(argv[1]) + L"\\gbak.exe");

    for (const wchar_t* name :
         {L"\\comand.bat", L"\\comand.ok", L"\\record.txt", L"\\Backup.gbk", L"\\ARQUIVO.LOG"})
        DeleteFileW((folder + name).c_str());
    RemoveDirectoryW(folder.c_str());
    return failures == 0 ? 0 : 1;
}
