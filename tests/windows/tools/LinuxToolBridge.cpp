// A go-between for tests under wine: built as gfix.exe, gbak.exe and isql.exe, it runs Debian's
// Linux gfix/gbak/isql-fb (chosen by its own name) so that a batch script run by Windows' cmd can
// use them. cmd neither waits for a Linux program nor sees its status, so this program starts
// Z:\bin\sh, which runs the tool with its output and $? sent to two temporary files; it prints the
// output as it grows and exits with the tool's status once the status file appears.
//
// Each argument that is a Windows absolute path (X:\... or X:/...) becomes a Linux path; the
// shell first changes to the Linux path of the working folder, so relative names such as
// Backup.gbk resolve as they would on Windows.
//
// The arguments (a password among them) reach sh only through its environment, as
// CORRIGEX_BRIDGE_ARG1..N, which the script unsets once it has them: no file and no sh command
// line (readable by any user in /proc) holds them, only the Linux tool's own argument vector.
// CORRIGEX_LINUX_TOOL_DIR names the tools' folder (default /usr/bin).
#include "ConsoleText.h"

#include <cwctype>
#include <string>

using corrigex_tools::environmentValue;
using corrigex_tools::programName;
using corrigex_tools::wide;
using corrigex_tools::writeOut;

namespace {

// Constant, and free of backslashes: wine splits a Linux program's command line with Windows'
// rules for quotes, but not for backslashes.
const wchar_t* const script =
    L"n=0; set --; "
    L"while [ \"$n\" -lt \"$CORRIGEX_BRIDGE_ARGC\" ]; do n=$((n + 1)); "
    L"eval 'set -- \"$@\" \"$CORRIGEX_BRIDGE_ARG'$n'\"; unset CORRIGEX_BRIDGE_ARG'$n; done; "
    L"{ cd \"$CORRIGEX_BRIDGE_CWD\" && \"$CORRIGEX_BRIDGE_TOOL\" \"$@\"; } "
    L">\"$CORRIGEX_BRIDGE_OUT\" 2>&1; "
    L"echo $? >\"$CORRIGEX_BRIDGE_STATUS.part\"; "
    L"mv -f \"$CORRIGEX_BRIDGE_STATUS.part\" \"$CORRIGEX_BRIDGE_STATUS\"";

// Wine's own export; the Linux path is in UTF-8 under a UTF-8 locale. Empty when there is none.
std::wstring existingUnixPath(const std::wstring& windowsPath) {
    using Converter = char*(CDECL*)(LPCWSTR);
    static const auto convert = reinterpret_cast<Converter>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        return {};
    char* path = convert(windowsPath.c_str());
    if (!path)
        return {};
    std::wstring result = wide(path);
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

// Wine converts only a path whose folder exists; the rest of a path that names no folder yet is
// appended as it is, so the tool can say what is missing.
std::wstring unixPath(const std::wstring& windowsPath) {
    std::wstring head = windowsPath;
    std::wstring tail;
    for (;;) {
        std::wstring converted = existingUnixPath(head);
        if (!converted.empty()) {
            if (!tail.empty() && converted.back() == L'/')
                converted.pop_back();
            return converted + tail;
        }
        const size_t separator = head.find_last_of(L"\\/");
        if (head.size() <= 3 || separator == std::wstring::npos || separator < 2)
            return {};
        tail = L"/" + head.substr(separator + 1) + tail;
        head.erase(separator == 2 ? 3 : separator); // keeps the root, "X:\"
    }
}

bool isWindowsAbsolutePath(const std::wstring& argument) {
    const wchar_t drive = argument.empty() ? 0 : towupper(argument[0]);
    return argument.size() >= 3 && drive >= L'A' && drive <= L'Z' && argument[1] == L':' &&
           (argument[2] == L'\\' || argument[2] == L'/');
}

// Windows' quoting of one argument for a command line (a " is escaped as \").
std::wstring quoted(const std::wstring& argument) {
    std::wstring result = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result += c;
    }
    result.append(backslashes * 2, L'\\');
    return result + L"\"";
}

// Linux text to the console: LF becomes CRLF, and only whole lines go out until the end, so that
// no UTF-8 sequence is cut in two.
class OutputPrinter {
public:
    void add(const std::string& bytes, bool final) {
        pending_ += bytes;
        size_t cut = pending_.size();
        if (!final) {
            const size_t lastNewline = pending_.rfind('\n');
            cut = lastNewline == std::string::npos ? 0 : lastNewline + 1;
        }
        if (cut == 0)
            return;
        std::wstring text;
        for (const wchar_t c : wide(pending_.substr(0, cut))) {
            if (c == L'\n' && (text.empty() || text.back() != L'\r'))
                text += L'\r';
            text += c;
        }
        pending_.erase(0, cut);
        writeOut(STD_OUTPUT_HANDLE, text);
    }

private:
    std::string pending_;
};

std::string readFrom(const std::wstring& path, LONGLONG& offset) {
    std::string bytes;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    LARGE_INTEGER position;
    position.QuadPart = offset;
    SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    offset += static_cast<LONGLONG>(bytes.size());
    return bytes;
}

int fail(const std::wstring& message) {
    writeOut(STD_ERROR_HANDLE, programName() + L" (bridge): " + message + L"\r\n");
    return 127;
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    bool dirSet = false;
    std::wstring toolDir = environmentValue(L"CORRIGEX_LINUX_TOOL_DIR", &dirSet);
    if (!dirSet)
        toolDir = L"/usr/bin";

    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    const std::wstring unixCwd = unixPath(cwd);
    if (unixCwd.empty())
        return fail(L"not running under wine, or no Linux path for the working folder");

    wchar_t tempDir[MAX_PATH];
    wchar_t outPath[MAX_PATH];
    GetTempPathW(MAX_PATH, tempDir);
    if (!GetTempFileNameW(tempDir, L"cxb", 0, outPath))
        return fail(L"cannot make a temporary file");
    const std::wstring statusPath = std::wstring(outPath) + L".status";
    const std::wstring unixOut = unixPath(outPath);

    // Debian names its isql isql-fb.
    const std::wstring tool = programName() == L"isql" && !dirSet ? L"isql-fb" : programName();
    SetEnvironmentVariableW(L"CORRIGEX_BRIDGE_TOOL", (toolDir + L"/" + tool).c_str());
    SetEnvironmentVariableW(L"CORRIGEX_BRIDGE_CWD", unixCwd.c_str());
    SetEnvironmentVariableW(L"CORRIGEX_BRIDGE_OUT", unixOut.c_str());
    SetEnvironmentVariableW(L"CORRIGEX_BRIDGE_STATUS", (unixOut + L".status").c_str());
    SetEnvironmentVariableW(L"CORRIGEX_BRIDGE_ARGC", std::to_wstring(argc - 1).c_str());
    for (int i = 1; i < argc; ++i) {
        std::wstring argument = argv[i];
        if (isWindowsAbsolutePath(argument)) {
            const std::wstring converted = unixPath(argument);
            if (!converted.empty())
                argument = converted;
        }
        SetEnvironmentVariableW((L"CORRIGEX_BRIDGE_ARG" + std::to_wstring(i)).c_str(),
                                argument.c_str());
    }

    // Wine gives no process handle for a Linux program, so its end is seen in the status file.
    std::wstring commandLine = L"Z:\\bin\\sh -c " + quoted(script);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        DeleteFileW(outPath);
        return fail(L"cannot start Z:\\bin\\sh");
    }
    if (process.hProcess)
        CloseHandle(process.hProcess);
    if (process.hThread)
        CloseHandle(process.hThread);

    OutputPrinter printer;
    LONGLONG offset = 0;
    while (GetFileAttributesW(statusPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Sleep(20);
        printer.add(readFrom(outPath, offset), false);
    }
    printer.add(readFrom(outPath, offset), true);

    LONGLONG statusOffset = 0;
    const int status = std::stoi("0" + readFrom(statusPath, statusOffset));
    DeleteFileW(outPath);
    DeleteFileW(statusPath.c_str());
    return status;
}
