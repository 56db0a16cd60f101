/*
 * Runs several groups of SQL in one isql session and splits the output back by group. A marker
 * SELECT printing SECTION_ with the group's number comes before each group, and one more comes
 * after the last group. A group is complete only when its own marker and the next one both appear
 * and its text holds no failed statement. The output goes to a scratch file with a name unique to
 * the run, which is read whole and then removed.
 */
#include "IsqlSections.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace corpus {
namespace {

const std::string sectionField = "SECTION_";
// isql's words for a failed statement, on its error output.
const std::string failedStatement = "Statement failed";

} // namespace

std::vector<SectionOutput> runSections(const FirebirdTools& tools, const std::string& database,
                                       const std::vector<std::string>& sections) {
    // Each marker in list mode, whatever mode the group before it chose.
    std::string sql = "SET BLOB OFF;\n";
    // The loop runs one step past the last group to write the closing marker; two groups get
    // markers 0, 1 and 2.
    for (std::size_t i = 0; i <= sections.size(); ++i) {
        sql += "SET LIST ON;\nSELECT " + std::to_string(i) + " AS " + sectionField +
               " FROM RDB$DATABASE;\n";
        if (i < sections.size())
            sql += sections[i];
    }

    static std::atomic<unsigned> runs{0};
    // The process id plus a per-process counter keeps concurrent runs, in threads or in processes,
    // from sharing a file name.
    const std::string outputPath = tools.scratchFolder() + "/sections-" +
                                   std::to_string(::getpid()) + '-' + std::to_string(runs++) +
                                   ".txt";
    // With bail false, isql keeps going past a failing statement, so later groups still answer.
    const ProcessResult run = tools.isql(sql, database, outputPath, false);
    std::ifstream in(outputPath, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    in.close();
    ::unlink(outputPath.c_str());

    // The marker's line ("SECTION_" padded to 32 columns, then the number) starts each group.
    std::vector<SectionOutput> outputs(sections.size());
    std::vector<bool> reached(sections.size() + 1, false);
    std::istringstream lines(whole.str());
    std::string line;
    // Until the first marker, current is past the last group, so any text before marker 0 belongs
    // to no group.
    std::size_t current = sections.size();
    while (std::getline(lines, line)) {
        if (line.compare(0, sectionField.size() + 1, sectionField + ' ') == 0) {
            // A marker number above the count is read but not recorded, and the lines that follow
            // it belong to no group.
            current = std::strtoul(line.c_str() + sectionField.size(), nullptr, 10);
            if (current <= sections.size())
                reached[current] = true;
            continue;
        }
        if (current < sections.size())
            outputs[current].text += line + '\n';
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
        SectionOutput& out = outputs[i];
        const std::size_t failed = out.text.find(failedStatement);
        // The error is the first failure message plus up to 600 characters after its start; with
        // no failure, it is isql's status and the last 600 characters of the whole output.
        out.complete = reached[i] && reached[i + 1] && failed == std::string::npos;
        if (failed != std::string::npos)
            out.error = out.text.substr(failed, 600);
        else if (!out.complete)
            out.error = "isql ended before it: " + run.status() + ' ' +
                        whole.str().substr(whole.str().size() > 600 ? whole.str().size() - 600 : 0);
    }
    return outputs;
}

} // namespace corpus
