#include "FollowerMode.h"

#include "Follower.h"
#include "FollowerCommandLine.h"
#include "StandardOutput.h"
#include "Utf16Text.h"

#include <shellapi.h>

#include <cwchar>

#include <string>
#include <vector>

// The tool the follower runs inherits that console too. Output a script redirected to a file
// stays where it was sent.
void useParentConsole() {
    AttachConsole(ATTACH_PARENT_PROCESS);
    const auto missing = [](DWORD which) {
        const HANDLE handle = GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    if (!missing(STD_OUTPUT_HANDLE) && !missing(STD_ERROR_HANDLE))
        return;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    if (missing(STD_OUTPUT_HANDLE))
        SetStdHandle(STD_OUTPUT_HANDLE, console);
    if (missing(STD_ERROR_HANDLE))
        SetStdHandle(STD_ERROR_HANDLE, console);
}

namespace {

// The tool's arguments may hold its password, which other programs read from this process's
// command line: once parsed, everything from the first " -- " on is blanked there.
void blankToolArguments() {
    wchar_t* const line = GetCommandLineW();
    if (wchar_t* const tool = wcsstr(line, L" -- "))
        for (wchar_t* c = tool + 4; *c; ++c)
            *c = L'*';
}

} // namespace

std::optional<DWORD> runAsFollower() {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words)
        return std::nullopt;
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8(words[i]));
    LocalFree(words);
    const std::string& name = follow::command_line::windowsSwitch;
    if (arguments.empty() || CompareStringOrdinal(utf16(arguments[0]).c_str(), -1,
                                                  utf16(name).c_str(), -1, TRUE) != CSTR_EQUAL)
        return std::nullopt;
    arguments.erase(arguments.begin());
    blankToolArguments();
    useParentConsole();
    return follow::runFollower("CorrigexBase.exe " + name, arguments, [](const std::string& text) {
        platform::writeToStandardOutput(text);
    });
}
