#include "TodaysRepair.h"

#include "CommandLine.h"
#include "CommandScript.h"
#include "ConsoleContract.h"
#include "DatabaseHeader.h"
#include "WorkingFiles.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace corpus {
namespace {

// A tool line is followed by the test of its status, whatever label it jumps to.
const std::string failureJump = "if errorlevel 1 goto ";

std::string withoutLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// Windows scripts name the tools "gfix.exe"; the console runs the gfix it finds for it.
std::string programOf(const std::string& word) {
    const std::string exe = ".exe";
    if (word.size() > exe.size() && word.compare(word.size() - exe.size(), exe.size(), exe) == 0)
        return word.substr(0, word.size() - exe.size());
    return word;
}

std::string shownLine(const std::vector<std::string>& words, const std::string& password) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + (word == password ? std::string("***") : word);
    return text;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

std::vector<std::vector<std::string>> toolLinesOfStep(int step, const std::string& user,
                                                      const std::string& password,
                                                      const std::string& database,
                                                      int restorePageSize) {
    ScriptDetails details;
    details.restorePageSize = restorePageSize;
    const std::vector<std::string> script = commandScriptLines(step, user, database, details);
    const auto lookup = [&](const QByteArray& name) {
        return name == QByteArray::fromStdString(console_contract::passwordVariable)
                   ? QByteArray::fromStdString(password)
                   : QByteArray();
    };
    std::vector<std::vector<std::string>> lines;
    // A tool line is one the script checks the exit status of.
    for (std::size_t i = 0; i + 1 < script.size(); ++i) {
        if (withoutLineEnd(script[i + 1]).rfind(failureJump, 0) != 0)
            continue;
        std::vector<std::string> words;
        const QList<console::Word> split =
            console::splitWords(QByteArray::fromStdString(withoutLineEnd(script[i])));
        for (qsizetype w = 0; w < split.size(); ++w) {
            const console::Word& word = split[w];
            // Where the console sends the tool's output; not an argument.
            if (!word.quoted && (word.text == ">" || word.text == "2>&1")) {
                w += word.text == ">" ? 1 : 0;
                continue;
            }
            words.push_back(console::expandVariables(word.text, lookup).toStdString());
        }
        if (!words.empty()) {
            words.front() = programOf(words.front());
            lines.push_back(words);
        }
    }
    return lines;
}

RepairOutcome TodaysRepair::run(const FirebirdTools& tools, const std::string& damaged,
                                const std::string& repaired, const std::string& workFolder) const {
    RepairOutcome outcome;
    const std::string log = workFolder + '/' + working_files::log;
    // Runs the step's lines up to the first that fails, as its script does.
    const auto runStep = [&](int step, const std::string& database, int pageSize) {
        for (std::vector<std::string> words :
             toolLinesOfStep(step, tools.user(), tools.password(), database, pageSize)) {
            RepairLine line;
            line.step = step;
            line.shown = shownLine(words, tools.password());
            const std::string program = words.front();
            words.erase(words.begin());
            line.result = tools.run(program, words, workFolder);
            if (!line.result.succeeded()) {
                // gbak -Y sends its errors to the log alone; the console shows it after a failure.
                std::string said = line.result.output;
                if (step == 3)
                    said += '\n' + fileText(log);
                line.message = failureMessage(said);
            }
            const bool failed = !line.result.succeeded();
            outcome.lines.push_back(std::move(line));
            if (failed)
                return false;
        }
        return true;
    };
    // Passo 2 is offered after Passo 1 whether or not it succeeded, Passo 3 after Passo 2.
    runStep(1, damaged, defaultRestorePageSize);
    runStep(2, damaged, defaultRestorePageSize);
    std::remove(log.c_str());
    std::remove((workFolder + '/' + working_files::backup).c_str());
    const int pageSize = restorePageSizeFor(damaged);
    if (!runStep(3, damaged, pageSize)) {
        outcome.note = "Passo 4 refused: the backup of Passo 3 failed";
        return outcome;
    }
    const bool restored = runStep(4, repaired, pageSize);
    outcome.produced = restored && fileExists(repaired);
    if (!restored)
        outcome.note = "Passo 5 puts the original back: the restore failed";
    return outcome;
}

} // namespace corpus
