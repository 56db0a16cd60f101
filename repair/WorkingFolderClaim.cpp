/*
 * Claims the working folder through a lock file taken by FolderLock, and sorts a failure into held
 * elsewhere, refused, or not claimable at all.
 */
#include "WorkingFolderClaim.h"

#include "FolderLock.h"
#include "HeldFile.h"
#include "SystemReason.h"

#include <utility>

namespace {

const std::string lockFileName = "CorrigexBase.lock";

} // namespace

std::unique_ptr<WorkingFolderClaim>
WorkingFolderClaim::claim(const std::string& workingFolder, Outcome* outcome, std::string* reason) {
    using platform::FolderLock;
    FolderLock::Outcome locked = FolderLock::Outcome::Failed;
    platform::SystemError error;
    std::unique_ptr<FolderLock> lock =
        FolderLock::take(workingFolder, lockFileName, &locked, &error);
    switch (locked) {
    case FolderLock::Outcome::Taken:
        *outcome = Outcome::Claimed;
        return std::unique_ptr<WorkingFolderClaim>(new WorkingFolderClaim(std::move(lock)));
    case FolderLock::Outcome::HeldElsewhere:
        *outcome = Outcome::HeldByAnotherProgram;
        return nullptr;
    case FolderLock::Outcome::Failed:
        break;
    }
    *outcome = platform::canCreateFilesIn(workingFolder) ? Outcome::Refused : Outcome::NotClaimable;
    *reason = reasonText(error);
    return nullptr;
}

WorkingFolderClaim::WorkingFolderClaim(std::unique_ptr<platform::FolderLock> lock)
    : lock_(std::move(lock)) {}

// This is defaulted here, where FolderLock is complete, because the header only declares it and
// unique_ptr needs the full type to delete it.
WorkingFolderClaim::~WorkingFolderClaim() = default;
