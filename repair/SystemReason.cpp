/*
 * Maps the kind of a platform error to the operator's message for it, and falls back to the
 * system's own wording.
 */
#include "SystemReason.h"

#include "Messages.h"

std::string reasonText(platform::SystemError error) {
    using platform::ErrorKind;
    // Each kind with a message of its own returns inside the switch. With no default, None, Other
    // and any kind without a case fall through to systemErrorText below.
    switch (platform::kindOf(error)) {
    case ErrorKind::AlreadyExists:
        return messages::reasons::alreadyExists;
    case ErrorKind::NotFound:
        return messages::reasons::notFound;
    case ErrorKind::NoSpace:
        return messages::reasons::noSpace;
    case ErrorKind::PermissionDenied:
        return messages::reasons::permissionDenied;
    case ErrorKind::ReadOnlyFileSystem:
        return messages::reasons::readOnlyFileSystem;
    case ErrorKind::InUse:
        return messages::reasons::inUse;
    case ErrorKind::NameTooLong:
        return messages::reasons::nameTooLong;
    case ErrorKind::TooManyLinks:
        return messages::reasons::tooManyLinks;
    case ErrorKind::InputOutput:
        return messages::reasons::inputOutput;
    case ErrorKind::QuotaExceeded:
        return messages::reasons::quotaExceeded;
    case ErrorKind::Link:
        return messages::reasons::link;
    case ErrorKind::None:
    case ErrorKind::Other:
        break;
    }
    return platform::systemErrorText(error);
}
