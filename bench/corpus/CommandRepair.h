#pragma once

#include "Repair.h"

namespace corpus {

// A repair given as a shell command: run by /bin/sh as `COMMAND DAMAGED REPAIRED` in a folder
// of its own, with FIREBIRD_LOCK, ToolUser and ToolPassword set, the corpus's file size limit
// and engine log; a timeout of its own covers the whole command. Exit status 0 and a file at
// REPAIRED count as a repair that produced a database.
class CommandRepair : public Repair {
public:
    CommandRepair(std::string command, int timeoutSeconds)
        : command_(std::move(command)), timeoutSeconds_(timeoutSeconds) {}

    std::string name() const override { return command_; }
    RepairOutcome run(const FirebirdTools& tools, const std::string& damaged,
                      const std::string& repaired, const std::string& workFolder) const override;

private:
    std::string command_;
    int timeoutSeconds_;
};

} // namespace corpus
