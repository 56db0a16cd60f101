/*
 * Writes UTF-8 text to standard output: a console receives UTF-16 through WriteConsoleW, while a
 * file or pipe receives bytes in the console's output code page.
 */
#include "StandardOutput.h"

#include "WideText.h"

#include <windows.h>

namespace platform {

bool writeToStandardOutput(const std::string& text) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE)
        return false;
    // Text that is not UTF-8 is written as "?".
    const std::wstring wide = wide::fromUtf8(text).value_or(L"?");
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(output, &mode))
        return WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written,
                             nullptr) != 0;
    // GetConsoleOutputCP returns 0 when there is no console, and then the OEM code page is used.
    const UINT codePage = GetConsoleOutputCP() != 0 ? GetConsoleOutputCP() : GetOEMCP();
    const int size = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                            size, nullptr, nullptr);
    // Succeeds only if every byte was written.
    return WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) !=
               0 &&
           written == bytes.size();
}

} // namespace platform
