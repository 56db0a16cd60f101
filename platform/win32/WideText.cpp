/*
 * Converts between UTF-8 and UTF-16 and turns UTF-8 paths into what the W calls take. fromUtf8
 * rejects invalid bytes, toUtf8 returns empty on failure, and windowsPath adds the long-path
 * prefix only to paths long enough to need it.
 */
#include "WideText.h"

#include <windows.h>

namespace platform::wide {

std::optional<std::wstring> fromUtf8(const std::string& text) {
    // Handled first because MultiByteToWideChar returns 0 for empty input, which would otherwise
    // read as failure.
    if (text.empty())
        return std::wstring();
    // MB_ERR_INVALID_CHARS makes any invalid byte return 0, which becomes nullopt.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
    return wide;
}

std::string toUtf8(const wchar_t* text, std::size_t length) {
    if (length == 0)
        return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    // A failed conversion gives an empty string.
    if (size <= 0)
        return std::string();
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

std::string toUtf8(const std::wstring& text) {
    return toUtf8(text.data(), text.size());
}

namespace {

// Below this, every call takes the path as it is (CreateDirectoryW's limit is the lowest).
constexpr std::size_t longestPlainPath = MAX_PATH - 12;

bool hasLongPathPrefix(const std::wstring& path) {
    return path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0;
}

} // namespace

std::wstring windowsPath(const std::string& path) {
    std::wstring wide = fromUtf8(path).value_or(std::wstring());
    if (wide.size() < longestPlainPath || hasLongPathPrefix(wide))
        return wide;
    // The prefix turns off Windows' own clean-up of the path (/, ., ..), so it is done first.
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return wide;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    // Zero means failure, and a length not below size means the path needed more room than the
    // first call reported; either way the path is returned as given.
    if (length == 0 || length >= size)
        return wide;
    full.resize(length);
    // A UNC path such as \\server\share\x becomes \\?\UNC\server\share\x.
    if (full.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    // A drive path such as C:\dir becomes \\?\C:\dir; any other form comes back without a prefix.
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return L"\\\\?\\" + full;
    return wide;
}

} // namespace platform::wide
