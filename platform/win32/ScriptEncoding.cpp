#include "ScriptEncoding.h"

#include "WideText.h"

#include <windows.h>

namespace platform {

namespace {

// The text in the code page, when every character has its own place there: best fit would turn
// "ł" into "l" silently, a name of another file.
std::optional<std::string> inCodePage(UINT codePage, const std::string& text) {
    if (codePage == CP_UTF8)
        return text; // takes neither the flag nor the question
    const std::optional<std::wstring> wide = wide::fromUtf8(text);
    if (!wide)
        return std::nullopt;
    if (wide->empty())
        return std::string();
    const int length = static_cast<int>(wide->size());
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide->data(), length,
                                         nullptr, 0, nullptr, &usedDefault);
    if (size <= 0 || usedDefault)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide->data(), length, bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

} // namespace

// cmd.exe reads a batch file in the console's OEM code page (850 on a Brazilian Windows).
std::optional<std::string> inScriptEncoding(const std::string& text) {
    return inCodePage(GetOEMCP(), text);
}

bool reachesToolsUnchanged(const std::string& text) {
    return inCodePage(GetACP(), text).has_value();
}

// The script names the value as "%ToolPassword%", quoted.
bool canPassThroughScriptVariable(const std::string& value) {
    for (const char c : value) {
        // A quote ends the quoted argument.
        if (c == '"')
            return false;
        // Wine's cmd expands a value holding % a second time, and eats into the next argument.
        if (c == '%')
            return false;
        // A line break ends cmd's line; no other control character belongs in a password.
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    // The C runtime reads \" at the end as a quote inside the argument, not its end.
    if (!value.empty() && value.back() == '\\')
        return false;
    return reachesToolsUnchanged(value);
}

} // namespace platform
