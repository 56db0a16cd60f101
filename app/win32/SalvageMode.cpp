#include "SalvageMode.h"

#include "FollowerMode.h"
#include "Salvage.h"
#include "StandardOutput.h"
#include "win32/WideText.h"

#include <windows.h>

#include <shellapi.h>

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Standard output line by line, as the console or the file a script sent it to shows it.
class LineOutput : public std::streambuf {
public:
    ~LineOutput() override { sync(); }

protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        line_ += char(c);
        if (c == '\n')
            sync();
        return c;
    }
    int sync() override {
        if (!line_.empty())
            platform::writeToStandardOutput(line_);
        line_.clear();
        return 0;
    }

private:
    std::string line_;
};

// CorrigexBase.exe /resgate restaurar|backup ...: the second chance after a failed gbak, in the
// console it was started from; no window.
int runSalvage(int argc, wchar_t** argv) {
    useParentConsole();
    LineOutput buffer;
    std::ostream out(&buffer);
    std::vector<std::string> arguments;
    for (int i = 2; i < argc; ++i)
        arguments.push_back(platform::wide::toUtf8(argv[i]));
    try {
        return salvage::runCommandLine(arguments, out);
    } catch (const std::exception& e) {
        out << "FALHOU: " << e.what() << "\n";
        return salvage::failed;
    }
}

} // namespace

std::optional<int> runAsSalvage() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return std::nullopt;
    std::optional<int> status;
    if (argc >= 2 && lstrcmpiW(argv[1], L"/resgate") == 0)
        status = runSalvage(argc, argv);
    LocalFree(argv);
    return status;
}
