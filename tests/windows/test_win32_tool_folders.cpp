// Where the installed Firebird and InterBase are found: the registry entries their installers
// write (tests/windows/README.md), then %FIREBIRD%.
#include "Files.h"
#include "ToolFolders.h"
#include "WideNames.h"

#include <doctest/doctest.h>

#include <windows.h>

#include <filesystem>

using wintest::wide;

namespace {

struct Entry {
    const wchar_t* key;
    const wchar_t* value;
    REGSAM view;
};

const Entry firebird64 = {L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances",
                          L"DefaultInstance", KEY_WOW64_64KEY};
const Entry firebird32 = {firebird64.key, firebird64.value, KEY_WOW64_32KEY};
const Entry borland = {L"SOFTWARE\\Borland\\InterBase\\CurrentVersion", L"RootDirectory",
                       KEY_WOW64_32KEY};
const Entry interBaseCorp = {L"SOFTWARE\\InterBase Corp\\InterBase\\CurrentVersion",
                             L"RootDirectory", KEY_WOW64_32KEY};

// The keys the test makes, under SOFTWARE in each view; none may be there before.
const wchar_t* const topKeys[] = {L"Firebird Project", L"Borland", L"InterBase Corp"};

bool anyTopKeyExists() {
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        for (const wchar_t* top : topKeys) {
            HKEY key = nullptr;
            const std::wstring path = std::wstring(L"SOFTWARE\\") + top;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) ==
                ERROR_SUCCESS) {
                RegCloseKey(key);
                return true;
            }
        }
    }
    return false;
}

// The installers' entries, made for the test and removed with it.
class InstallerEntries {
public:
    ~InstallerEntries() {
        for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            HKEY software = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | view,
                              &software) != ERROR_SUCCESS)
                continue;
            for (const wchar_t* top : topKeys)
                RegDeleteTreeW(software, top);
            RegCloseKey(software);
        }
    }
    bool set(const Entry& entry, const std::string& folder, DWORD type = REG_SZ) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, entry.key, 0, nullptr, 0,
                            KEY_SET_VALUE | entry.view, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        const std::wstring text = wide(folder);
        const LONG set =
            RegSetValueExW(key, entry.value, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return set == ERROR_SUCCESS;
    }
};

} // namespace

TEST_CASE("the tool folders, in order, each once, existing ones only") {
    if (anyTopKeyExists()) {
        MESSAGE("skipped: Firebird or InterBase is registered on this system");
        return;
    }
    testsupport::TempFolder dir;
    for (const char* folder :
         {"Firebird 3 ç", "Firebird_2_5\\bin", "FB Ambiente\\bin", "InterBase ã\\bin"})
        REQUIRE(std::filesystem::create_directories(std::filesystem::u8path(dir.filePath(folder))));
    const std::string variable = dir.filePath("FB Ambiente");
    SetEnvironmentVariableW(L"FIREBIRD", wide(variable).c_str());
    {
        InstallerEntries entries;
        // As Firebird's instreg writes it: with a trailing backslash.
        REQUIRE(entries.set(firebird64, dir.filePath("Firebird 3 ç\\")));
        REQUIRE(entries.set(firebird32, dir.filePath("Firebird_2_5")));
        REQUIRE(entries.set(borland, dir.filePath("InterBase ã")));
        // Another spelling of a folder already listed, and one that does not exist.
        REQUIRE(entries.set(interBaseCorp, dir.filePath("INTERBASE Ã"), REG_EXPAND_SZ));
        const std::vector<std::string> expected = {
            dir.filePath("Firebird 3 ç"),
            dir.filePath("Firebird_2_5"),
            dir.filePath("Firebird_2_5\\bin"),
            variable,
            variable + "\\bin",
            dir.filePath("InterBase ã"),
            dir.filePath("InterBase ã\\bin"),
        };
        CHECK(platform::firebirdToolFolders() == expected);

        REQUIRE(entries.set(firebird64, "C:\\não existe"));
        SetEnvironmentVariableW(L"FIREBIRD", nullptr);
        SetEnvironmentVariableW(L"CORRIGEX_TESTE", wide(dir.path()).c_str());
        REQUIRE(entries.set(firebird32, "%CORRIGEX_TESTE%\\Firebird_2_5", REG_EXPAND_SZ));
        CHECK(platform::firebirdToolFolders() ==
              std::vector<std::string>{
                  dir.filePath("Firebird_2_5"), dir.filePath("Firebird_2_5\\bin"),
                  dir.filePath("InterBase ã"), dir.filePath("InterBase ã\\bin")});
    }
    CHECK(platform::firebirdToolFolders().empty());
}
