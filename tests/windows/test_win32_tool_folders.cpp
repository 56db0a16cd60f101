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

// One registry value: its key under HKEY_LOCAL_MACHINE, its name, and the WOW64 flag that picks
// the 64-bit or 32-bit view.
struct Entry {
    const wchar_t* key;
    const wchar_t* value;
    REGSAM view;
};

const Entry firebird64 = {L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances",
                          L"DefaultInstance", KEY_WOW64_64KEY};
// The same key and value as firebird64, but in the 32-bit view, so the two can name different
// folders.
const Entry firebird32 = {firebird64.key, firebird64.value, KEY_WOW64_32KEY};
const Entry borland = {L"SOFTWARE\\Borland\\InterBase\\CurrentVersion", L"RootDirectory",
                       KEY_WOW64_32KEY};
const Entry interBaseCorp = {L"SOFTWARE\\InterBase Corp\\InterBase\\CurrentVersion",
                             L"RootDirectory", KEY_WOW64_32KEY};

// The keys the test makes under SOFTWARE in each view; none may be there before. (Wine's own
// prefix has SOFTWARE\Borland\Database Engine.)
const wchar_t* const ownKeys[] = {L"Firebird Project", L"Borland\\InterBase", L"InterBase Corp"};

// Opens SOFTWARE with full access in one view. A null result marks a failed open for keyExists and
// isClean.
HKEY openSoftware(REGSAM view) {
    HKEY software = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | view, &software);
    return software;
}

// True only when the subkey opens for reading, and it is closed at once. A null software gives
// false.
bool keyExists(HKEY software, const wchar_t* name) {
    HKEY key = nullptr;
    if (!software || RegOpenKeyExW(software, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The installers' entries, made for the test and removed with it.
class InstallerEntries {
public:
    // Checks both views. Any key of ownKeys found in either view makes clean_ false for the whole
    // object.
    InstallerEntries() {
        for (std::size_t i = 0; i < 2; ++i) {
            software_[i] = openSoftware(views_[i]);
            // Borland may belong to other software, so it is removed later only if the test made
            // it.
            hadBorland_[i] = keyExists(software_[i], L"Borland");
            for (const wchar_t* key : ownKeys)
                clean_ = clean_ && !keyExists(software_[i], key);
        }
    }
    ~InstallerEntries() {
        // Removes nothing unless clean_, so real entries are left alone. Borland\InterBase goes
        // first, which leaves Borland empty for RegDeleteKeyExW, since that call removes only a
        // key without subkeys.
        for (std::size_t i = 0; i < 2 && clean_; ++i) {
            for (const wchar_t* key : ownKeys)
                RegDeleteTreeW(software_[i], key);
            if (!hadBorland_[i])
                RegDeleteKeyExW(software_[i], L"Borland", views_[i], 0);
        }
        for (HKEY software : software_)
            if (software)
                RegCloseKey(software);
    }
    InstallerEntries(const InstallerEntries&) = delete;
    InstallerEntries& operator=(const InstallerEntries&) = delete;

    // None of the keys was there: the test may make and remove them.
    bool isClean() const { return clean_ && software_[0] && software_[1]; }

    // Makes the key, with any missing parents, in the entry's view. The size counts the terminator
    // in bytes: "C:\\a" is 4 characters, giving (4 + 1) * 2 = 10.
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

private:
    // Index 0 is the 64-bit view and 1 the 32-bit one; software_ and hadBorland_ use the same
    // indexes.
    const REGSAM views_[2] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
    HKEY software_[2] = {};
    bool hadBorland_[2] = {};
    bool clean_ = true;
};

} // namespace

TEST_CASE("the tool folders, in order, each once, existing ones only") {
    testsupport::TempFolder dir;
    // u8path reads the UTF-8 names. "Firebird 3 ç" gets no bin folder, while each of the others
    // gets one.
    for (const char* folder :
         {"Firebird 3 ç", "Firebird_2_5\\bin", "FB Ambiente\\bin", "InterBase ã\\bin"})
        REQUIRE(std::filesystem::create_directories(std::filesystem::u8path(dir.filePath(folder))));
    {
        InstallerEntries entries;
        // This also skips when SOFTWARE couldn't be opened in either view.
        if (!entries.isClean()) {
            MESSAGE("skipped: Firebird or InterBase is registered on this system");
            return;
        }
        // As Firebird's instreg writes it: with a trailing backslash.
        REQUIRE(entries.set(firebird64, dir.filePath("Firebird 3 ç\\")));
        REQUIRE(entries.set(firebird32, dir.filePath("Firebird_2_5")));
        REQUIRE(entries.set(borland, dir.filePath("InterBase ã")));
        // Another spelling of a folder already listed.
        REQUIRE(entries.set(interBaseCorp, dir.filePath("INTERBASE Ã")));
        const std::string variable = dir.filePath("FB Ambiente");
        SetEnvironmentVariableW(L"FIREBIRD", wide(variable).c_str());
        // Order: 64-bit Firebird, 32-bit Firebird, %FIREBIRD%, then InterBase, each followed by
        // its bin when that exists. The trailing backslash is gone, and the second InterBase
        // spelling is dropped.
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

        // A folder that is not there, and one named through a variable.
        REQUIRE(entries.set(firebird64, "C:\\não existe"));
        // Without FIREBIRD, its folder and bin drop out of the list.
        SetEnvironmentVariableW(L"FIREBIRD", nullptr);
        SetEnvironmentVariableW(L"CORRIGEX_TESTE", wide(dir.path()).c_str());
        // A REG_EXPAND_SZ value is expanded with this process's environment before it is used.
        REQUIRE(entries.set(firebird32, "%CORRIGEX_TESTE%\\Firebird_2_5", REG_EXPAND_SZ));
        CHECK(platform::firebirdToolFolders() ==
              std::vector<std::string>{
                  dir.filePath("Firebird_2_5"), dir.filePath("Firebird_2_5\\bin"),
                  dir.filePath("InterBase ã"), dir.filePath("InterBase ã\\bin")});
        SetEnvironmentVariableW(L"CORRIGEX_TESTE", nullptr);
    }
    // With the entries removed and FIREBIRD unset, no folder is left, which also shows that the
    // destructor removed the keys.
    CHECK(platform::firebirdToolFolders().empty());
}
