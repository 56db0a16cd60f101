#pragma once

#include <doctest/doctest.h>

#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

// Symbolic links for the tests that need one, on any system that lets the test make them.
namespace testsupport {

// False when no link could be made. Windows makes them only for administrators or in developer
// mode; wine 8's CreateSymbolicLinkW reports success and makes nothing, hence the check.
inline bool makeSymbolicLink(const std::string& target, const std::string& link,
                             bool toFolder = false) {
#ifdef _WIN32
    const auto wide = [](const std::string& text) {
        return std::filesystem::u8path(text).wstring();
    };
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE |
                        (toFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(), flags);
    const DWORD attributes = GetFileAttributesW(wide(link).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    std::error_code error;
    if (toFolder)
        std::filesystem::create_directory_symlink(target, link, error);
    else
        std::filesystem::create_symlink(target, link, error);
    return !error;
#endif
}

// Whether a test must stop for want of a link: it says so on Windows; on POSIX, where links
// can always be made, the test fails instead.
inline bool skippedWithoutLink(bool linkMade) {
#ifdef _WIN32
    if (!linkMade)
        MESSAGE("skipped: this system made no symbolic link (wine makes none)");
    return !linkMade;
#else
    REQUIRE(linkMade);
    return false;
#endif
}

} // namespace testsupport
