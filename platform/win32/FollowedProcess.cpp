#include "FollowedProcess.h"

#include "CommandLineArgument.h"
#include "LastError.h"
#include "WideText.h"

#include <windows.h>

namespace platform {

namespace {

// Ctrl+C and Ctrl+Break reach the child through the console it shares; this process stays to
// report the child's end. A handler, not the ignore flag, which the child would inherit.
BOOL WINAPI keepRunning(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

HANDLE processOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

FollowedProcess::~FollowedProcess() {
    while (id_ > 0 && !ended_)
        waitForEnd(1000);
    if (handle_ != -1)
        CloseHandle(processOf(handle_));
}

SystemError FollowedProcess::start(const std::string& program,
                                   const std::vector<std::string>& arguments) {
    const std::optional<std::wstring> path = wide::fromUtf8(program);
    if (!path)
        return {ERROR_NO_UNICODE_TRANSLATION};
    std::wstring commandLine = L'"' + *path + L'"';
    for (const std::string& argument : arguments) {
        const std::optional<std::wstring> text = wide::fromUtf8(argument);
        if (!text)
            return {ERROR_NO_UNICODE_TRANSLATION};
        commandLine += L' ';
        appendArgument(commandLine, *text);
    }
    SetConsoleCtrlHandler(keepRunning, TRUE);
    // The child gets this process's standard handles, as cmd hands its own (or a redirection's)
    // to a program it runs. Console handles of older Windows cannot be marked, and need not be.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION information{};
    if (!CreateProcessW(path->c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &information))
        return lastError();
    CloseHandle(information.hThread);
    handle_ = reinterpret_cast<std::intptr_t>(information.hProcess);
    id_ = information.dwProcessId;
    return {};
}

bool FollowedProcess::waitForEnd(int timeoutMs) {
    if (id_ <= 0 || ended_)
        return true;
    const DWORD waited =
        WaitForSingleObject(processOf(handle_), static_cast<DWORD>(timeoutMs > 0 ? timeoutMs : 0));
    if (waited == WAIT_TIMEOUT)
        return false;
    DWORD code = 0;
    if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(processOf(handle_), &code) ||
        code == STILL_ACTIVE)
        code = 255; // not known; never a success
    finalCounters_ = ioCounters();
    ended_ = true;
    status_ = code;
    return true;
}

std::optional<IoCounters> FollowedProcess::ioCounters() const {
    if (id_ <= 0)
        return std::nullopt;
    if (ended_)
        return finalCounters_;
    IO_COUNTERS counted{};
    if (!GetProcessIoCounters(processOf(handle_), &counted))
        return std::nullopt;
    return IoCounters{counted.ReadTransferCount, counted.WriteTransferCount};
}

std::optional<std::uint64_t> FollowedProcess::offsetIn(const FileIdentity&) const {
    return std::nullopt;
}

} // namespace platform
