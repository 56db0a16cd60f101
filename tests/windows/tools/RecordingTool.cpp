// A stand-in for gfix.exe and gbak.exe in tests: it records how it was called, then does as the
// test tells it through the environment. Built once per name; the name it runs under is recorded.
//
// Record: each run appends one record to the file named by CORRIGEX_TOOL_RECORD (default
// tool-record.txt in the working folder), in UTF-8, one field a line as "<key> <bytes> <value>",
// <bytes> being the value's length in UTF-8 bytes, so a value holding a line break stays
// unambiguous; "end" closes the record:
//   program 4 gbak
//   cwd 11 Z:\tmp\work
//   arg 2 -b
//   arg 10 Z:\a b.gdb
//   env 15 ISC_USER=SYSDBA      (ISC_USER and ISC_PASSWORD, only when set)
//   end
//
// Control, all optional:
//   CORRIGEX_TOOL_EXIT        exit status by run, counted over the records already in the file:
//                             "0,0,1" gives 0 to the first two runs and 1 to the third and later
//                             ones. Default 0.
//   CORRIGEX_TOOL_OUTPUT      text printed after the tool's own line.
//   CORRIGEX_TOOL_WRITE_LAST  names of the programs ("gbak" or "gfix,gbak") that, when their
//                             status is 0, write a small file at their last argument: the backup
//                             of gbak -b; the database of gbak -c or -r, two 1 KB pages whose
//                             header is a database's, with no table.
//   CORRIGEX_TOOL_WRITE_PART  names of the programs that, when their status is not 0, write part
//                             of a file at their last argument, as a restore that fails half-way.
//
// As gbak does with -Y <file> (any letter case), the gbak stand-in writes what it would print
// into that file, which must not exist yet (else it says so and exits with 1), in the console's
// code page as a narrow-output tool would.
#include "ConsoleText.h"

#include <cstdlib>
#include <string>
#include <vector>

using corrigex_tools::environmentValue;
using corrigex_tools::programName;
using corrigex_tools::utf8;
using corrigex_tools::writeOut;
using corrigex_tools::writeText;

namespace {

std::string field(const char* key, const std::wstring& value) {
    const std::string bytes = utf8(value);
    return std::string(key) + ' ' + std::to_string(bytes.size()) + ' ' + bytes + '\n';
}

// Records already in the file; a damaged tail counts as nothing.
size_t countRecords(const std::string& text) {
    size_t records = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text.compare(pos, 4, "end\n") == 0) {
            ++records;
            pos += 4;
            continue;
        }
        const size_t space = text.find(' ', pos);
        if (space == std::string::npos)
            break;
        char* numberEnd = nullptr;
        const unsigned long long length = std::strtoull(text.c_str() + space + 1, &numberEnd, 10);
        if (*numberEnd != ' ')
            break;
        pos = static_cast<size_t>(numberEnd - text.c_str()) + 1 + length + 1;
    }
    return records;
}

int statusForRun(const std::wstring& statuses, size_t run) {
    std::vector<int> list;
    size_t start = 0;
    while (start <= statuses.size()) {
        size_t comma = statuses.find(L',', start);
        if (comma == std::wstring::npos)
            comma = statuses.size();
        list.push_back(static_cast<int>(std::wcstol(statuses.c_str() + start, nullptr, 10)));
        start = comma + 1;
    }
    return list[run < list.size() ? run : list.size() - 1];
}

bool listed(const std::wstring& names, const std::wstring& name) {
    const std::wstring padded = L"," + names + L",";
    return padded.find(L"," + name + L",") != std::wstring::npos;
}

// Appends the record under a lock and gives the number of records before it.
size_t appendRecord(const std::wstring& path, const std::string& record) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        writeOut(STD_ERROR_HANDLE, L"cannot open the record file " + path + L"\r\n");
        return 0;
    }
    OVERLAPPED whole = {};
    LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
    std::string text;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
    return countRecords(text);
}

void writeFile(const wchar_t* path, const std::string& content) {
    const HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
}

// gbak makes a database: -c or -r, in any letter case, or their long forms.
bool isRestore(int argc, wchar_t* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (_wcsicmp(a.c_str(), L"-c") == 0 || _wcsicmp(a.c_str(), L"-r") == 0 ||
            _wcsnicmp(a.c_str(), L"-create", 3) == 0 || _wcsnicmp(a.c_str(), L"-recreate", 3) == 0)
            return true;
    }
    return false;
}

// The file named after gbak's -Y, or none.
const wchar_t* logFileOf(const std::wstring& name, int argc, wchar_t* argv[]) {
    if (name != L"gbak")
        return nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (_wcsicmp(argv[i], L"-Y") == 0)
            return argv[i + 1];
    return nullptr;
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    const std::wstring name = programName();

    wchar_t cwd[MAX_PATH];
    const DWORD cwdLength = GetCurrentDirectoryW(MAX_PATH, cwd);

    std::string record = field("program", name) + field("cwd", std::wstring(cwd, cwdLength));
    std::wstring shown = name + L" (stand-in):";
    for (int i = 1; i < argc; ++i) {
        record += field("arg", argv[i]);
        shown += L" [" + std::wstring(argv[i]) + L"]";
    }
    for (const wchar_t* variable : {L"ISC_USER", L"ISC_PASSWORD"}) {
        bool isSet = false;
        const std::wstring value = environmentValue(variable, &isSet);
        if (isSet)
            record += field("env", std::wstring(variable) + L"=" + value);
    }
    record += "end\n";

    bool recordSet = false;
    std::wstring recordPath = environmentValue(L"CORRIGEX_TOOL_RECORD", &recordSet);
    if (!recordSet)
        recordPath = L"tool-record.txt";
    const size_t run = appendRecord(recordPath, record);
    int status = statusForRun(environmentValue(L"CORRIGEX_TOOL_EXIT"), run);

    shown += L"\r\n";
    bool outputSet = false;
    const std::wstring output = environmentValue(L"CORRIGEX_TOOL_OUTPUT", &outputSet);
    if (outputSet)
        shown += output + L"\r\n";
    if (const wchar_t* log = logFileOf(name, argc, argv)) {
        const HANDLE file =
            CreateFileW(log, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            writeOut(STD_OUTPUT_HANDLE, name + L" (stand-in): the log " + log + L" exists\r\n");
            return 1;
        }
        writeText(file, shown);
        CloseHandle(file);
    } else {
        writeOut(STD_OUTPUT_HANDLE, shown);
    }

    const std::string by = " by the " + utf8(name) + " stand-in";
    if (argc > 1 && status == 0 && listed(environmentValue(L"CORRIGEX_TOOL_WRITE_LAST"), name)) {
        std::string written = "written" + by + "\r\n";
        if (isRestore(argc, argv)) {
            // The text after the header's numbers, so that the file reads as a database
            // without a table.
            std::string database = std::string("\x01", 1) + std::string(15, '\0') +
                                   std::string("\x00\x04\x0c\x80", 4);
            database.resize(200, '\0');
            written = database + written;
            written.resize(2048, '\0');
        }
        writeFile(argv[argc - 1], written);
    }
    if (argc > 1 && status != 0 && listed(environmentValue(L"CORRIGEX_TOOL_WRITE_PART"), name))
        writeFile(argv[argc - 1], "part of a file written" + by + " before it failed");
    return status;
}
