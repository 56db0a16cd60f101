// Text helpers shared by the test tools: console output, the environment, the own name.
#pragma once

#include "../WideNames.h"

#include <windows.h>

#include <string>

namespace corrigex_tools {

using wintest::utf8;
using wintest::wide;

// A console gets UTF-16 (WriteConsoleW), or accents come out garbled. Redirected output gets the
// console's code page, as a narrow-output Windows tool would give, so that `type` shows it right.
inline void writeText(HANDLE out, const std::wstring& text) {
    if (out == nullptr || out == INVALID_HANDLE_VALUE || text.empty())
        return;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    UINT codePage = GetConsoleOutputCP();
    if (codePage == 0)
        codePage = GetOEMCP();
    const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

inline void writeOut(DWORD handleId, const std::wstring& text) {
    writeText(GetStdHandle(handleId), text);
}

inline std::wstring environmentValue(const wchar_t* name, bool* isSet = nullptr) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (isSet)
        *isSet = size > 0;
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length);
    return value;
}

// The program's own file name without folder and extension, lower case: "gfix" or "gbak".
inline std::wstring programName() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, length);
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
    return name;
}

} // namespace corrigex_tools
