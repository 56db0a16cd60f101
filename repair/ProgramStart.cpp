#include "ProgramStart.h"

#include "Messages.h"

ProgramStart startProgram(const ToolSettings& settings, const std::string& workingFolder) {
    ProgramStart start;
    if (!isValidToolUser(settings.user)) {
        start.refusal = ProgramStart::Refusal{messages::invalidToolUser, true, 2};
        return start;
    }
    if (!isValidToolPassword(settings.password)) {
        start.refusal = ProgramStart::Refusal{messages::invalidToolPassword, true, 2};
        return start;
    }
    WorkingFolderClaim::Outcome claimed = WorkingFolderClaim::Outcome::NotClaimable;
    start.claim = WorkingFolderClaim::claim(workingFolder, &claimed);
    if (claimed == WorkingFolderClaim::Outcome::HeldByAnotherProgram)
        start.refusal = ProgramStart::Refusal{messages::programAlreadyOpen, false, 1};
    return start;
}
