#pragma once

#include <optional>
#include <string>

// UTF-8, the text of the rest of the program, and UTF-16, the text of Windows' W calls.
namespace platform::wide {

// None when the bytes are not UTF-8: a wrong byte must not turn into another name.
std::optional<std::wstring> fromUtf8(const std::string& text);
std::string toUtf8(const wchar_t* text, std::size_t length);
std::string toUtf8(const std::wstring& text);

// A path for the W calls: long absolute paths get the \\?\ prefix that lifts MAX_PATH. Empty
// when the path is not UTF-8, so that the call fails instead of naming another file.
std::wstring windowsPath(const std::string& path);

} // namespace platform::wide
