#pragma once

#include "win32/WideText.h"

#include <windows.h>

#include <string>

// The core's texts are UTF-8; Windows' wide calls take UTF-16. Converted here, at the window's
// edge, by the platform's own conversions.
inline std::wstring utf16(const std::string& text) {
    return platform::wide::fromUtf8(text).value_or(std::wstring());
}

inline std::string utf8(const std::wstring& text) {
    return platform::wide::toUtf8(text);
}

// The C++ library's own error texts are in the ANSI code page.
inline std::string utf8FromAnsi(const char* text) {
    const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (size <= 1)
        return std::string();
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), size);
    wide.resize(static_cast<size_t>(size) - 1);
    return utf8(wide);
}

// A window's whole text.
inline std::wstring windowText(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}
