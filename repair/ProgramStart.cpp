/*
 * Runs the checks every front end makes at start. The tool user and the password are checked in
 * turn, and the first failure ends the start as an error with exit status 2. Then the working
 * folder is claimed. A folder held by another program gives a plain notice with status 1, and a
 * refused claim gives an error that carries the reason.
 */
#include "ProgramStart.h"

#include "ExactCopy.h"
#include "Messages.h"

ProgramStart startProgram(const ToolSettings& settings, const std::string& workingFolder) {
    ProgramStart start;
    if (!isValidToolUser(settings.user)) {
        start.refusal = ProgramStart::Refusal{messages::invalidToolUser, true, 2};
        return start;
    }
    if (settings.password.size() > longestToolPassword) {
        start.refusal = ProgramStart::Refusal{messages::toolPasswordTooLong, true, 2};
        return start;
    }
    if (!isValidToolPassword(settings.password)) {
        start.refusal = ProgramStart::Refusal{messages::invalidToolPassword, true, 2};
        return start;
    }
    // Starts as NotClaimable, so an outcome the claim leaves unset matches neither refusal branch.
    WorkingFolderClaim::Outcome claimed = WorkingFolderClaim::Outcome::NotClaimable;
    std::string reason;
    start.claim = WorkingFolderClaim::claim(workingFolder, &claimed, &reason);
    if (claimed == WorkingFolderClaim::Outcome::HeldByAnotherProgram)
        start.refusal = ProgramStart::Refusal{messages::programAlreadyOpen, false, 1};
    else if (claimed == WorkingFolderClaim::Outcome::Refused)
        start.refusal = ProgramStart::Refusal{messages::lockNotPossible(reason), true, 2};
    // The working folder's records are this program's once it holds the folder.
    if (start.claim)
        if (const std::optional<exact_copy::HalfCopy> half =
                exact_copy::takeRecordedHalfCopy(workingFolder))
            start.notices.push_back(messages::halfCopyLeft(half->database, half->partial));
    return start;
}
