// The Win32 file calls on the names a Brazilian operator's folders have: spaces and accents.
#include "FileSystem.h"
#include "Files.h"
#include "FolderLock.h"
#include "HeldFile.h"
#include "WideNames.h"

#include <doctest/doctest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

using testsupport::TempFolder;
using wintest::wide;

namespace {

// Spaces and accented letters force every call through the UTF-8 to wide conversion. Other tests
// refer to `database` under other cases and spellings.
const std::string spaced = "Dados da Empresa ção";
const std::string database = "EMPRESA Ação.GDB";

// A folder of its own on Linux's /dev/shm, another file system than wine's drive C:.
class OtherVolumeFolder {
public:
    OtherVolumeFolder() {
        // The process id keeps concurrent runs apart. If CreateDirectoryW fails, path_ stays empty
        // and exists() reports no second volume, so the tests that need one skip.
        const std::string folder =
            "Z:\\dev\\shm\\corrigex teste ção " + std::to_string(GetCurrentProcessId());
        if (CreateDirectoryW(wide(folder).c_str(), nullptr))
            path_ = folder;
    }
    ~OtherVolumeFolder() {
        if (path_.empty())
            return;
        // Only the two names the tests use are removed. The read-only attribute is cleared first
        // because DeleteFileW refuses a read-only file. RemoveDirectoryW then succeeds only if the
        // folder is empty.
        for (const char* name : {"Temp ã.gdb", "EMPRESA Ação.GDB"}) {
            SetFileAttributesW(wide(file(name)).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(wide(file(name)).c_str());
        }
        RemoveDirectoryW(wide(path_).c_str());
    }
    bool exists() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return path_ + '\\' + name; }

private:
    std::string path_;
};

DWORD attributesOf(const std::string& path) {
    // Returns INVALID_FILE_ATTRIBUTES for a path that does not exist.
    return GetFileAttributesW(wide(path).c_str());
}

// The file's DACL in SDDL, with whether it is protected ("D:P...").
std::string daclText(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Returns an empty string when the DACL cannot be read.
    if (GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return std::string();
    wchar_t* text = nullptr;
    // The SDDL starts with "D:", followed by "P" when the DACL is protected from inheritance, then
    // the entries.
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
    const std::string result = text ? wintest::utf8(text) : std::string();
    // Both buffers are allocated by the system and released with LocalFree, which accepts a null
    // text.
    LocalFree(text);
    LocalFree(descriptor);
    return result;
}

bool setDacl(const std::string& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    // With only DACL_SECURITY_INFORMATION, the owner and group of the file stay as they were.
    const bool set = SetFileSecurityW(wide(path).c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return set;
}

} // namespace

// Each case first puts an earlier file at the target: the move must fail with AlreadyExists and
// leave both files as they were. Once the target is deleted, the same move must succeed, the
// source must be gone and the target must hold its bytes.
TEST_CASE("a move never replaces a file, within a folder, across folders and across volumes") {
    TempFolder dir;
    const std::string from = dir.filePath(spaced + "\\" + database);
    const OtherVolumeFolder otherVolume;
    struct Case {
        const char* name;
        std::string to;
    };
    const Case cases[] = {
        {"within a folder", dir.filePath(spaced + "\\Temp ã.gdb")},
        {"across folders", dir.filePath("Cópia de segurança\\Temp ã.gdb")},
        {"across volumes", otherVolume.exists() ? otherVolume.file("Temp ã.gdb") : ""},
    };
    const std::string contents(300000, 'd');
    for (const Case& c : cases) {
        CAPTURE(c.name);
        if (c.to.empty()) {
            MESSAGE("skipped: no second volume (Z:\\dev\\shm)");
            continue;
        }
        REQUIRE(testsupport::writeFile(from, contents));
        REQUIRE(testsupport::writeFile(c.to, "earlier copy"));
        // A SystemError tests true only when it holds an error, so CHECK_FALSE on such a call
        // below asserts success.
        const platform::SystemError refused = platform::moveFileNoReplace(from, c.to);
        CHECK(platform::kindOf(refused) == platform::ErrorKind::AlreadyExists);
        CHECK(testsupport::readFile(from) == contents);
        CHECK(testsupport::readFile(c.to) == "earlier copy");

        REQUIRE(platform::deleteFile(c.to));
        // MoveFileExW with flags 0 allows no copy, so its ERROR_NOT_SAME_DEVICE here shows that
        // the successful move that follows had to copy.
        if (c.to == otherVolume.file("Temp ã.gdb")) {
            // So that this case takes the copy: Windows' own move refuses another volume.
            CHECK_FALSE(MoveFileExW(wide(from).c_str(), wide(c.to).c_str(), 0));
            CHECK(GetLastError() == ERROR_NOT_SAME_DEVICE);
        }
        CHECK_FALSE(platform::moveFileNoReplace(from, c.to));
        CHECK_FALSE(testsupport::exists(from));
        CHECK(testsupport::readFile(c.to) == contents);
        platform::deleteFile(c.to);
    }
}

TEST_CASE("a move across volumes that cannot finish leaves the source and no copy") {
    TempFolder dir;
    const OtherVolumeFolder otherVolume;
    if (!otherVolume.exists()) {
        MESSAGE("skipped: no second volume (Z:\\dev\\shm)");
        return;
    }
    // A read-only source is copied, but cannot be deleted.
    const std::string from = dir.filePath(database);
    const std::string to = otherVolume.file("Temp ã.gdb");
    REQUIRE(dir.write(database, "the database"));
    REQUIRE(SetFileAttributesW(wide(from).c_str(), FILE_ATTRIBUTE_READONLY));
    // The copy succeeds but deleting the read-only source does not. The move must report
    // PermissionDenied, keep the source's content and read-only flag, and remove the copy from the
    // other volume.
    const platform::SystemError error = platform::moveFileNoReplace(from, to);
    CHECK(platform::kindOf(error) == platform::ErrorKind::PermissionDenied);
    CHECK(dir.read(database) == "the database");
    CHECK((attributesOf(from) & FILE_ATTRIBUTE_READONLY) != 0);
    CHECK_FALSE(testsupport::exists(to));
}

TEST_CASE("a file is neither a folder nor a pattern") {
    TempFolder dir;
    REQUIRE(dir.write(spaced + "\\" + database, "db"));
    CHECK(platform::fileExists(dir.filePath(spaced + "\\" + database)));
    CHECK_FALSE(platform::fileExists(dir.filePath(spaced)));
    CHECK_FALSE(platform::fileExists(dir.filePath(spaced + "\\*.GDB")));
    CHECK_FALSE(platform::fileExists(dir.filePath(spaced + "\\EMPRESA A??o.GDB")));
}

TEST_CASE("one file under other spellings is the same file") {
    TempFolder dir;
    REQUIRE(dir.write(spaced + "\\" + database, "the database"));
    REQUIRE(dir.write(spaced + "\\outra.gdb", "the database"));
    const std::string path = dir.filePath(spaced + "\\" + database);
    const std::string spellings[] = {
        dir.filePath("dados da empresa ÇÃO\\empresa aÇÃo.gdb"),
        dir.filePath(spaced + "\\.\\..\\" + spaced + "\\" + database),
        dir.filePath(spaced + "/" + database),
        "\\\\?\\" + path,
    };
    for (const std::string& spelling : spellings) {
        CAPTURE(spelling);
        CHECK(platform::isSameFile(path, spelling));
        CHECK(platform::identityOf(spelling) == platform::identityOf(path));
    }
    // A different file with the same content is not the same file, and neither is a missing one.
    CHECK_FALSE(platform::isSameFile(path, dir.filePath(spaced + "\\outra.gdb")));
    CHECK_FALSE(platform::isSameFile(path, dir.filePath(spaced + "\\falta.gdb")));
    // The volume tells files apart that have one index on two volumes.
    const auto identity = platform::identityOf(path);
    REQUIRE(identity);
    const auto windows = platform::identityOf("C:\\windows");
    const auto linuxRoot = platform::identityOf("Z:\\");
    REQUIRE(windows);
    REQUIRE(linuxRoot);
    // The test folder is on drive C:, so it shares a device with C:\windows and differs from Z:\,
    // which is a Linux file system.
    CHECK(identity->device == windows->device);
    CHECK(identity->device != linuxRoot->device);
}

TEST_CASE("a move onto another spelling of the same file is refused") {
    TempFolder dir;
    REQUIRE(dir.write(database, "the database"));
    // The target differs from the source only in case, so it names the same file. The move is
    // refused as AlreadyExists rather than performed as a rename.
    const platform::SystemError error =
        platform::moveFileNoReplace(dir.filePath(database), dir.filePath("empresa aÇÃo.gdb"));
    CHECK(platform::kindOf(error) == platform::ErrorKind::AlreadyExists);
    CHECK(dir.read(database) == "the database");
}

TEST_CASE("a file another program opened is in use") {
    TempFolder dir;
    REQUIRE(dir.write(database, "the database"));
    const std::string path = dir.filePath(database);
    CHECK_FALSE(platform::isInUse(path));
    // Share mode 0 refuses any second open, so a handle of this test counts as another program;
    // an engine shares reading and writing with its own other opens.
    for (const DWORD sharing : {DWORD{0}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
        CAPTURE(sharing);
        const HANDLE held = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, sharing,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        REQUIRE(held != INVALID_HANDLE_VALUE);
        CHECK(platform::isInUse(path));
        CloseHandle(held);
        CHECK_FALSE(platform::isInUse(path));
    }
    // A missing file and a folder both count as not in use.
    CHECK_FALSE(platform::isInUse(dir.filePath("FALTA.GDB")));
    CHECK_FALSE(platform::isInUse(dir.path()));
}

TEST_CASE("a folder lock is held once, and its file goes with it") {
    TempFolder dir;
    REQUIRE(CreateDirectoryW(wide(dir.filePath(spaced)).c_str(), nullptr));
    const std::string folder = dir.filePath(spaced);
    using Outcome = platform::FolderLock::Outcome;
    Outcome first = Outcome::Failed;
    Outcome second = Outcome::Failed;
    platform::SystemError error;
    // The outcome distinguishes a lock held by someone else from other failures. The lock file
    // stays open while the lock lives, which is why isInUse sees it. Resetting the lock deletes
    // the file, after which the lock can be taken again.
    auto lock = platform::FolderLock::take(folder, "CorrigexBase.lock", &first);
    CHECK(first == Outcome::Taken);
    CHECK_FALSE(platform::FolderLock::take(folder, "CorrigexBase.lock", &second, &error));
    CHECK(second == Outcome::HeldElsewhere);
    CHECK(platform::kindOf(error) == platform::ErrorKind::InUse);
    CHECK(platform::isInUse(folder + "\\CorrigexBase.lock"));
    lock.reset();
    CHECK_FALSE(testsupport::exists(folder + "\\CorrigexBase.lock"));
    CHECK(platform::FolderLock::take(folder, "CorrigexBase.lock", &second));
    CHECK(second == Outcome::Taken);
}

TEST_CASE("a script is written over a file, and never over a read-only one") {
    TempFolder dir;
    const std::string script = dir.filePath(spaced + "\\comand.bat");
    REQUIRE(testsupport::writeFile(script, "an earlier and much longer script\r\n"));
    REQUIRE(SetFileAttributesW(wide(script).c_str(), FILE_ATTRIBUTE_HIDDEN));
    // The hidden script is replaced whole: the new content is shorter, so no tail of the longer
    // earlier script may remain.
    CHECK_FALSE(platform::writeLines(script, {"@Echo off\r\n", "Echo Ação\r\n"}));
    CHECK(testsupport::readFile(script) == "@Echo off\r\nEcho Ação\r\n");

    REQUIRE(SetFileAttributesW(wide(script).c_str(), FILE_ATTRIBUTE_READONLY));
    // A read-only script is refused with PermissionDenied and left unchanged. A missing folder
    // gives NotFound, and no folder is created.
    const platform::SystemError error = platform::writeLines(script, {"pause\r\n"});
    CHECK(platform::kindOf(error) == platform::ErrorKind::PermissionDenied);
    CHECK(testsupport::readFile(script) == "@Echo off\r\nEcho Ação\r\n");
    CHECK(platform::kindOf(platform::writeLines(dir.filePath("nada\\comand.bat"), {"x"})) ==
          platform::ErrorKind::NotFound);
}

TEST_CASE("paths longer than MAX_PATH, with . and .. in them") {
    TempFolder dir;
    std::string folder = dir.path();
    for (int level = 0; level < 3; ++level) {
        // Each level adds 94 characters (90 'p', a space and "ção"). Three levels plus the temp
        // folder and the file name pass MAX_PATH. The folders are created with \\?\, which Windows
        // takes literally, so no . or .. can appear in them.
        folder += "\\" + std::string(90, 'p') + " ção";
        REQUIRE(CreateDirectoryW((L"\\\\?\\" + wide(folder)).c_str(), nullptr));
    }
    const std::string path =
        folder + "\\.\\..\\" + folder.substr(folder.rfind('\\') + 1) + "\\" + database;
    REQUIRE(path.size() > MAX_PATH);
    CHECK_FALSE(platform::writeLines(path, {"the database"}));
    CHECK(platform::fileExists(path));
    CHECK(platform::readStart(path, 100) == std::string("the database"));
    CHECK(platform::identityOf(path));
    CHECK_FALSE(platform::moveFileNoReplace(path, folder + "\\Temp.gdb"));
    CHECK(platform::deleteFile(folder + "\\Temp.gdb"));
    // The removal of the test's folder may not reach this deep.
    for (; folder.size() > dir.path().size(); folder.resize(folder.rfind('\\')))
        RemoveDirectoryW((L"\\\\?\\" + wide(folder)).c_str());
}

TEST_CASE("the current folder, with accents") {
    TempFolder dir;
    REQUIRE(CreateDirectoryW(wide(dir.filePath(spaced)).c_str(), nullptr));
    // The previous folder is restored at the end, so later tests run where they started.
    const std::string previous = platform::currentFolder();
    REQUIRE(platform::setCurrentFolder(dir.filePath(spaced)));
    CHECK(platform::currentFolder() == dir.filePath(spaced));
    CHECK_FALSE(platform::setCurrentFolder(dir.filePath("falta")));
    CHECK(platform::setCurrentFolder(previous));
}

TEST_CASE("a held restored file gets the original's DACL and attributes, not its owner") {
    TempFolder dir;
    REQUIRE(dir.write("Temp ção.gdb", "the original"));
    REQUIRE(dir.write(database, "the restored database"));
    const std::string original = dir.filePath("Temp ção.gdb");
    const std::string restored = dir.filePath(database);
    platform::SystemError error;
    // Use::Finish is the mode under which the restored file takes the original's security and
    // attributes.
    auto held = platform::HeldFile::hold(restored, platform::HeldFile::Use::Finish, &error);
    REQUIRE(held);
    // Protected, with entries of its own; then one that also inherits its folder's.
    for (const wchar_t* sddl : {L"D:P(A;;FA;;;SY)(A;;FR;;;BU)", L"D:(A;;FA;;;BA)"}) {
        CAPTURE(wintest::utf8(sddl));
        REQUIRE(setDacl(original, sddl));
        // The two DACLs must differ first, so equality after the call proves a copy was made.
        REQUIRE(daclText(original) != daclText(restored));
        CHECK_FALSE(held->takeOwnerAndPermissionsOf(original));
        CHECK(daclText(restored) == daclText(original));
    }
    REQUIRE(SetFileAttributesW(wide(original).c_str(),
                               FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    CHECK_FALSE(held->takeOwnerAndPermissionsOf(original));
    // Masks to three attributes, so others such as archive do not matter. System must stay clear,
    // since the original did not have it.
    CHECK((attributesOf(restored) &
           (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) ==
          (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    CHECK(platform::kindOf(held->takeOwnerAndPermissionsOf(dir.filePath("FALTA.GDB"))) ==
          platform::ErrorKind::NotFound);
    // Releasing the hold must leave the restored file's content intact.
    held.reset();
    CHECK(dir.read(database) == "the restored database");
}

// What an engine's attach needs, a read and write open, fails while the file is held.
TEST_CASE("a held file cannot be opened by another program") {
    TempFolder dir;
    REQUIRE(dir.write(database, "the database"));
    const std::string path = dir.filePath(database);
    platform::SystemError error;
    auto held = platform::HeldFile::hold(path, platform::HeldFile::Use::MoveOrRemove, &error);
    REQUIRE(held);
    // Even an open that shares everything fails with a sharing violation while the file is held
    // for a move or removal.
    CHECK(CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, 0, nullptr) == INVALID_HANDLE_VALUE);
    CHECK(GetLastError() == ERROR_SHARING_VIOLATION);
    CHECK(platform::isInUse(path));
    held.reset();
    CHECK_FALSE(platform::isInUse(path));
    // And a file another program has open cannot be held.
    const HANDLE other =
        CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    REQUIRE(other != INVALID_HANDLE_VALUE);
    // Holding the file for reading also fails while another program has it open, and the error
    // kind is InUse.
    CHECK_FALSE(platform::HeldFile::hold(path, platform::HeldFile::Use::Read, &error));
    CHECK(platform::kindOf(error) == platform::ErrorKind::InUse);
    CloseHandle(other);
}

// An operator who typed the path again in other letters names the same database.
TEST_CASE("paths compare as Windows compares them") {
    // The comparison ignores case, accented capitals included, and treats forward slashes and ".."
    // like Windows. Different file names still differ.
    CHECK(platform::samePathText("C:\\Dados\\EMPRESA.GDB", "c:\\dados\\empresa.gdb"));
    CHECK(platform::samePathText("C:\\Dados\\AÇÃO.GDB", "C:\\Dados\\ação.gdb"));
    CHECK(platform::samePathText("C:\\Dados\\EMPRESA.GDB", "C:/Dados/sub/../EMPRESA.GDB"));
    CHECK_FALSE(platform::samePathText("C:\\Dados\\EMPRESA.GDB", "C:\\Dados\\OUTRA.GDB"));
}

TEST_CASE("no link target for a plain file, a missing one or a folder") {
    TempFolder dir;
    REQUIRE(dir.write(spaced + "\\" + database, "the database"));
    // An empty result is expected for a plain file, a missing one and a folder alike.
    CHECK_FALSE(platform::linkTarget(dir.filePath(spaced + "\\" + database)));
    CHECK_FALSE(platform::linkTarget(dir.filePath(spaced + "\\FALTA.GDB")));
    CHECK_FALSE(platform::linkTarget(dir.filePath(spaced)));
}

TEST_CASE("the kinds of Windows' errors, and their texts") {
    const std::pair<DWORD, platform::ErrorKind> kinds[] = {
        {ERROR_SUCCESS, platform::ErrorKind::None},
        {ERROR_FILE_EXISTS, platform::ErrorKind::AlreadyExists},
        {ERROR_ALREADY_EXISTS, platform::ErrorKind::AlreadyExists},
        {ERROR_PATH_NOT_FOUND, platform::ErrorKind::NotFound},
        {ERROR_INVALID_DRIVE, platform::ErrorKind::NotFound},
        {ERROR_HANDLE_DISK_FULL, platform::ErrorKind::NoSpace},
        {ERROR_ACCESS_DENIED, platform::ErrorKind::PermissionDenied},
        {ERROR_WRITE_PROTECT, platform::ErrorKind::ReadOnlyFileSystem},
        {ERROR_LOCK_VIOLATION, platform::ErrorKind::InUse},
        {ERROR_FILENAME_EXCED_RANGE, platform::ErrorKind::NameTooLong},
        {ERROR_CRC, platform::ErrorKind::InputOutput},
        {1295, platform::ErrorKind::QuotaExceeded}, // ERROR_DISK_QUOTA_EXCEEDED
        {ERROR_NOT_SAME_DEVICE, platform::ErrorKind::Other},
    };
    for (const auto& [code, kind] : kinds) {
        CAPTURE(code);
        CHECK(platform::kindOf({static_cast<int>(code)}) == kind);
    }
    // The callers end the sentence: no period and no line break at the end.
    const std::string text = platform::systemErrorText({ERROR_SHARING_VIOLATION});
    REQUIRE_FALSE(text.empty());
    // Neither a period nor a CR or LF may be the text's last character.
    CHECK(text.find_last_of(".\r\n") != text.size() - 1);
    // A code the system has no text for becomes "erro N do Windows" with the code in decimal;
    // 0x2000ABCD is 536914893.
    CHECK(platform::systemErrorText({0x2000ABCD}) == "erro 536914893 do Windows");
}
