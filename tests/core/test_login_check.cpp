// The login check with the tools of Firebird 2.5 and 4.0 from the shared archives, run embedded:
// 2.5 checks the password even so, and refuses the program's default user on a stock
// installation; 4.0 refuses a user who does not own the database the right to use gfix.
#include "Files.h"
#include "LoginCheck.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using testsupport::TempFolder;

namespace {

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// The version's tools unpacked into a folder of the test's own; empty, with a message, when its
// archive is not there.
std::string unpacked(const std::string& version, const TempFolder& into) {
    const std::string archive =
        std::string(CORRIGEX_FIREBIRD_ARCHIVES) + "/firebird-" + version + "-linux-x64.tar.xz";
    if (!testsupport::exists(archive)) {
        MESSAGE("skipped: no " << archive);
        return std::string();
    }
    const std::string command = "tar -xJf " + quoted(archive) + " -C " + quoted(into.path());
    REQUIRE(std::system(command.c_str()) == 0);
    return into.filePath(version);
}

// For the tools this test starts, and only while it lives: the version's engine and libraries.
class VersionEnvironment {
public:
    VersionEnvironment(const std::string& root, const std::string& lockFolder) {
        keep("PATH", root + "/bin:" + value("PATH"));
        keep("FIREBIRD", root);
        keep("LD_LIBRARY_PATH", root + "/lib");
        keep("FIREBIRD_LOCK", lockFolder);
    }
    ~VersionEnvironment() {
        for (const auto& [name, before] : saved_) {
            if (before.second)
                ::setenv(name.c_str(), before.first.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    static std::string value(const char* name) {
        const char* v = std::getenv(name);
        return v ? v : "";
    }
    void keep(const std::string& name, const std::string& next) {
        const char* before = std::getenv(name.c_str());
        saved_.push_back({name, {before ? before : "", before != nullptr}});
        ::setenv(name.c_str(), next.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::pair<std::string, bool>>> saved_;
};

bool isql(const std::string& root, const std::string& script, const TempFolder& folder) {
    REQUIRE(folder.write("create.sql", script));
    const std::string command =
        quoted(root + "/bin/isql") + " -q -i " + quoted(folder.filePath("create.sql"));
    return std::system(command.c_str()) == 0;
}

} // namespace

TEST_CASE("Firebird 2.5 on a stock installation refuses root, and takes SYSDBA") {
    TempFolder tools;
    const std::string root = unpacked("2.5", tools);
    if (root.empty())
        return;
    // The stock security database alone: SYSDBA, masterkey.
    REQUIRE(std::system(("cp " + quoted(root + "/security2.fdb.stock") + " " +
                         quoted(root + "/security2.fdb"))
                            .c_str()) == 0);
    TempFolder work;
    const VersionEnvironment version(root, work.filePath("lock"));
    const std::string database = work.filePath("EMPRESA.GDB");
    REQUIRE(isql(root,
                 "CREATE DATABASE " + quoted(database) +
                     " USER 'SYSDBA' PASSWORD 'masterkey';\nCREATE TABLE T (ID INTEGER);\n",
                 work));
    CHECK(checkLogin(ToolSettings(), database, work.path()) == LoginVerdict::Refused);
    CHECK(checkLogin(ToolSettings{"SYSDBA", "errada"}, database, work.path()) ==
          LoginVerdict::Refused);
    CHECK(checkLogin(ToolSettings{"SYSDBA", "masterkey"}, database, work.path()) ==
          LoginVerdict::Accepted);
}

TEST_CASE("Firebird 4.0 refuses gfix to a user who does not own the database") {
    TempFolder tools;
    const std::string root = unpacked("4.0", tools);
    if (root.empty())
        return;
    TempFolder work;
    const VersionEnvironment version(root, work.filePath("lock"));
    const std::string database = work.filePath("EMPRESA.FDB");
    REQUIRE(isql(root,
                 "CREATE DATABASE " + quoted(database) +
                     " USER 'DONO';\nCREATE TABLE T (ID INTEGER);\n",
                 work));
    CHECK(checkLogin(ToolSettings(), database, work.path()) == LoginVerdict::NotPermitted);
    CHECK(checkLogin(ToolSettings{"DONO", "qualquer"}, database, work.path()) ==
          LoginVerdict::Accepted);
}
