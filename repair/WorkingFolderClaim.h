#pragma once

#include <memory>
#include <string>

namespace platform {
class FolderLock;
}

// One program per working folder, as they share its script, backup and log: the claim is held
// for as long as the object lives, and the system lets go of it when the program ends in any way.
class WorkingFolderClaim {
public:
    enum class Outcome { Claimed, HeldByAnotherProgram, NotClaimable, Refused };

    // NotClaimable: a folder where no file can be made, by this program or another, gives no
    // claim and no refusal (the steps will say what stops them). Refused: the lock cannot be
    // taken in a folder that can be written (a folder or a link in the lock file's place), and
    // `reason` says why.
    static std::unique_ptr<WorkingFolderClaim> claim(const std::string& workingFolder,
                                                     Outcome* outcome, std::string* reason);
    ~WorkingFolderClaim();

private:
    explicit WorkingFolderClaim(std::unique_ptr<platform::FolderLock> lock);
    std::unique_ptr<platform::FolderLock> lock_;
};
