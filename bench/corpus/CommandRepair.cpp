/*
 * Runs a shell command as a repair and reports whether it exited cleanly and left a database at
 * the repaired path.
 */
#include "CommandRepair.h"

#include <sys/stat.h>

namespace corpus {

RepairOutcome CommandRepair::run(const FirebirdTools& tools, const std::string& damaged,
                                 const std::string& repaired, const std::string& workFolder) const {
    ProcessRequest request;
    request.program = "/bin/sh";
    // The command is followed by "$1" "$2" and given to sh -c; "corpus-repair" fills $0, so the
    // damaged and repaired paths arrive as $1 and $2, quoted whatever spaces they hold.
    request.arguments = {"-c", command_ + " \"$1\" \"$2\"", "corpus-repair", damaged, repaired};
    request.workingFolder = workFolder;
    request.environment = tools.environment();
    request.folderBinds = tools.folderBinds();
    request.environment.push_back({"ToolUser", tools.user()});
    request.environment.push_back({"ToolPassword", tools.password()});
    request.limits = {tools.limits().maxFileBytes, timeoutSeconds_};

    RepairOutcome outcome;
    RepairLine line;
    line.shown = command_;
    line.result = runProcess(request);
    if (!line.result.succeeded())
        line.message = failureMessage(line.result.output);
    struct stat info;
    // A repair counts as producing a database only with exit status 0 and a file at the path; a
    // failed run gets no note because its message already says why.
    outcome.produced = line.result.succeeded() && ::stat(repaired.c_str(), &info) == 0;
    if (line.result.succeeded() && !outcome.produced)
        outcome.note = "the command left no database at " + repaired;
    outcome.lines.push_back(std::move(line));
    return outcome;
}

} // namespace corpus
