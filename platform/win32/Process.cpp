/*
 * Starts child programs in three ways: detached with an optional watch on file sizes, as a tool
 * whose output is captured under a time limit, or started and forgotten. Each entry point goes
 * through createProcess, which builds a quoted command line and a sorted UTF-16 environment block
 * from this process's environment plus the request's changes. Where a child goes into a job, it is
 * created suspended and resumed only after it is assigned, so terminating the job also reaches
 * whatever it starts. A DetachedProcess learns of the exit through poll, while its SizeWatch
 * thread checks file sizes every 250 ms and ends the job once a file passes the limit.
 */
#include "Process.h"
#include "ToolRun.h"

#include "CommandLineArgument.h"
#include "Environment.h"
#include "FileSystem.h"
#include "LastError.h"
#include "UniqueHandle.h"
#include "WideText.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace platform {

namespace {

// Windows compares environment names without regard to case, in Unicode order.
int compareNames(const std::wstring& a, const std::wstring& b) {
    // The final TRUE ignores case. The call returns CSTR_LESS_THAN, CSTR_EQUAL or
    // CSTR_GREATER_THAN, or 0 on failure, so on failure neither sameName nor nameBefore holds.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE);
}

bool sameName(const std::wstring& a, const std::wstring& b) {
    return compareNames(a, b) == CSTR_EQUAL;
}

bool nameBefore(const std::wstring& a, const std::wstring& b) {
    return compareNames(a, b) == CSTR_LESS_THAN;
}

// The name is kept apart from the entry so that drop and the sort compare names without parsing
// the entry again.
struct Variable {
    std::wstring name;
    std::wstring entry; // name=value
};

// The names of drives' current folders ("=C:") begin with '='; the name ends at the next one.
std::wstring nameOf(const std::wstring& entry) {
    // The search starts at index 1, so a leading '=' stays part of the name: "=C:=C:\work" gives
    // "=C:" and "PATH=a" gives "PATH". An entry with no later '=' is taken whole as its name.
    return entry.substr(0, entry.find(L'=', 1));
}

std::vector<Variable> ownEnvironment() {
    std::vector<Variable> variables;
    // The block is a run of null-terminated entries closed by an empty one, which is where the
    // loop stops. A null block leaves the list empty, so the child gets only the request's
    // additions.
    wchar_t* const block = GetEnvironmentStringsW();
    if (!block)
        return variables;
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1)
        variables.push_back({nameOf(entry), entry});
    FreeEnvironmentStringsW(block);
    return variables;
}

// This process's environment with the request's changes, as the sorted block CreateProcessW
// takes; none when a name or value is not UTF-8.
std::optional<std::wstring> environmentBlock(const StartRequest& request) {
    // Removals are applied before additions, so a name that is both removed and added ends up with
    // the added value.
    std::vector<Variable> variables = ownEnvironment();
    const auto drop = [&variables](const std::wstring& name) {
        variables.erase(
            std::remove_if(variables.begin(), variables.end(),
                           [&name](const Variable& v) { return sameName(v.name, name); }),
            variables.end());
    };
    for (const std::string& removed : request.removedEnvironment) {
        const std::optional<std::wstring> name = wide::fromUtf8(removed);
        if (!name)
            return std::nullopt;
        drop(*name);
    }
    for (const auto& [added, value] : request.addedEnvironment) {
        const std::optional<std::wstring> name = wide::fromUtf8(added);
        const std::optional<std::wstring> text = wide::fromUtf8(value);
        if (!name || !text)
            return std::nullopt;
        // Dropping first keeps one entry per name regardless of case: adding "path" replaces an
        // inherited "Path".
        drop(*name);
        variables.push_back({*name, *name + L'=' + *text});
    }
    // CreateProcessW expects the entries sorted by name without regard to case. The stable sort
    // keeps names that compare equal in their existing order.
    std::stable_sort(variables.begin(), variables.end(), [](const Variable& a, const Variable& b) {
        return nameBefore(a.name, b.name);
    });
    // Each entry ends with its own null and the block ends with one more, so "A=1" gives
    // "A=1\0\0". An empty list becomes two nulls.
    std::wstring block;
    for (const Variable& v : variables)
        block += v.entry + L'\0';
    block += L'\0';
    if (variables.empty())
        block += L'\0';
    return block;
}

// When error is ERROR_SUCCESS, information holds a process handle and a thread handle, and the
// caller must close both.
struct Started {
    PROCESS_INFORMATION information{};
    DWORD error = ERROR_SUCCESS;
};

// Without `output`, in a console window of its own, shown; with it, without a window, its
// output and errors into that handle and its input from nowhere.
Started createProcess(const StartRequest& request, DWORD extraFlags = 0, HANDLE output = nullptr) {
    Started started;
    const std::optional<std::wstring> program = wide::fromUtf8(request.program);
    const std::optional<std::wstring> folder = wide::fromUtf8(request.workingFolder);
    const std::optional<std::wstring> title = wide::fromUtf8(request.windowTitle);
    const std::optional<std::wstring> environment = environmentBlock(request);
    // Any text that is not UTF-8 stops the start before anything runs, and
    // ERROR_NO_UNICODE_TRANSLATION is reported.
    if (!program || !folder || !title || !environment) {
        started.error = ERROR_NO_UNICODE_TRANSLATION;
        return started;
    }
    // An empty program is reported as not found instead of being passed to CreateProcessW.
    if (program->empty()) {
        started.error = ERROR_FILE_NOT_FOUND;
        return started;
    }
    // The program's own name is read up to its closing quote, with no backslash rules; a path
    // cannot hold a quote.
    std::wstring commandLine = L'"' + *program + L'"';
    for (const std::string& argument : request.arguments) {
        const std::optional<std::wstring> text = wide::fromUtf8(argument);
        if (!text) {
            started.error = ERROR_NO_UNICODE_TRANSLATION;
            return started;
        }
        commandLine += L' ';
        appendArgument(commandLine, *text);
    }
    // lpTitle is a non-const pointer, so the title is copied into a writable string that lives
    // past the call. A null lpTitle leaves the default title.
    std::wstring windowTitle = *title;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    startup.lpTitle = windowTitle.empty() ? nullptr : windowTitle.data();
    // Owns the NUL input handle until this function returns; by then the child holds its own
    // inherited copy.
    UniqueHandle nothing;
    DWORD flags = CREATE_NEW_CONSOLE;
    if (output) {
        // The handle is inheritable so that the child receives it through bInheritHandles, which
        // is TRUE only when output is redirected.
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        nothing.reset(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherited, OPEN_EXISTING, 0, nullptr));
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nothing.get();
        startup.hStdOutput = output;
        startup.hStdError = output;
        startup.lpTitle = nullptr;
        flags = CREATE_NO_WINDOW;
    }
    // CreateProcessW takes a non-const environment pointer, so a writable copy is passed.
    std::wstring environmentCopy = *environment;
    // The program by its path: lpApplicationName is never looked up on the PATH.
    if (!CreateProcessW(program->c_str(), commandLine.data(), nullptr, nullptr, output != nullptr,
                        flags | CREATE_UNICODE_ENVIRONMENT | extraFlags, environmentCopy.data(),
                        folder->empty() ? nullptr : folder->c_str(), &startup,
                        &started.information))
        started.error = static_cast<DWORD>(lastError().code);
    return started;
}

} // namespace

// The program and what it starts share a job, so that they can be ended together; a thread
// looks at the bounded files' sizes while the program runs.
struct DetachedProcess::SizeWatch {
    // The watch duplicates the handle with only SYNCHRONIZE and PROCESS_TERMINATE, so it owns a
    // handle of its own. If duplication fails, process stays invalid and start runs no thread.
    SizeWatch(HANDLE process, std::uint64_t limit, std::vector<std::wstring> files)
        : limit(limit), files(std::move(files)) {
        const HANDLE self = GetCurrentProcess();
        HANDLE duplicate = nullptr;
        if (DuplicateHandle(self, process, self, &duplicate, SYNCHRONIZE | PROCESS_TERMINATE, FALSE,
                            0))
            this->process.reset(duplicate);
        job.reset(CreateJobObjectW(nullptr, nullptr));
        // Assignment uses the caller's handle. When inJob is false, watch ends only the program
        // itself.
        inJob = job.isValid() && AssignProcessToJobObject(job.get(), process);
    }
    ~SizeWatch() {
        // Setting the stop event wakes the thread's wait, so join returns without waiting for the
        // program to end.
        SetEvent(stop.get());
        if (thread.joinable())
            thread.join();
    }

    void start() {
        if (process.isValid())
            thread = std::thread([this] { watch(); });
    }

    void watch() {
        // The wait ends on the program's exit, on the stop event or on failure; only WAIT_TIMEOUT,
        // every 250 ms, leads to a size check.
        const HANDLE ends[] = {process.get(), stop.get()};
        while (WaitForMultipleObjects(2, ends, FALSE, 250) == WAIT_TIMEOUT) {
            if (!anyPastLimit())
                continue;
            // The flag is set before termination, so a caller that sees the process ended also
            // sees the flag. It is atomic because stoppedAtSizeLimit reads it from another thread.
            tripped = true;
            if (inJob)
                TerminateJobObject(job.get(), ERROR_FILE_TOO_LARGE);
            else
                TerminateProcess(process.get(), ERROR_FILE_TOO_LARGE);
            return;
        }
    }

    // A file whose attributes cannot be read, such as one not yet created, counts as within the
    // limit. The size joins the high and low halves: high 1 and low 5 give 4294967301. A size
    // equal to the limit is not past it.
    bool anyPastLimit() const {
        for (const std::wstring& file : files) {
            WIN32_FILE_ATTRIBUTE_DATA data{};
            if (GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) &&
                (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow) > limit)
                return true;
        }
        return false;
    }

    const std::uint64_t limit;
    const std::vector<std::wstring> files;
    UniqueHandle process;
    UniqueHandle job;
    bool inJob = false;
    // A manual-reset event, so once set it stays signalled for every later wait.
    UniqueHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> tripped{false};
    std::thread thread;
};

DetachedProcess::DetachedProcess() = default;

bool DetachedProcess::stoppedAtSizeLimit() const {
    // False when no watch was set up, for example for an unbounded start.
    return sizeWatch_ && sizeWatch_->tripped;
}

std::unique_ptr<DetachedProcess> DetachedProcess::start(const StartRequest& request) {
    std::unique_ptr<DetachedProcess> process(new DetachedProcess());
    // A start is bounded only with a positive limit and at least one file; otherwise the program
    // runs normally with no job and no watch.
    const bool bounded = request.fileSizeLimit > 0 && !request.boundedFiles.empty();
    // Suspended until it is in its job, so that nothing it starts escapes the job.
    const Started started = createProcess(request, bounded ? CREATE_SUSPENDED : 0);
    if (started.error != ERROR_SUCCESS) {
        // The object is still returned, with startError_ set and no handle kept.
        process->startError_ = {static_cast<int>(started.error)};
        return process;
    }
    if (bounded) {
        std::vector<std::wstring> files;
        for (const std::string& file : request.boundedFiles)
            files.push_back(wide::windowsPath(file));
        // The watch, and with it the job assignment, is set up before ResumeThread, so the program
        // runs none of its code outside the job.
        process->sizeWatch_ = std::make_unique<SizeWatch>(started.information.hProcess,
                                                          request.fileSizeLimit, std::move(files));
        ResumeThread(started.information.hThread);
        process->sizeWatch_->start();
    }
    // The thread handle is not needed. The process handle stays open for poll and is closed in the
    // destructor.
    CloseHandle(started.information.hThread);
    process->id_ = started.information.dwProcessId;
    process->endHandle_ = reinterpret_cast<std::intptr_t>(started.information.hProcess);
    return process;
}

DetachedProcess::~DetachedProcess() {
    // The watch goes first, joining its thread before the process handle is closed.
    sizeWatch_.reset();
    if (endHandle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(endHandle_));
}

// The exit code is read only once the handle says the process ended, so that a program that
// ends with 259 is not taken for one still running (STILL_ACTIVE).
void DetachedProcess::poll() {
    // Nothing to do when no process started, when the end was already seen, or when no handle is
    // held.
    if (id_ <= 0 || ended_ || endHandle_ == -1)
        return;
    const HANDLE handle = reinterpret_cast<HANDLE>(endHandle_);
    const DWORD waited = WaitForSingleObject(handle, 0);
    if (waited == WAIT_TIMEOUT)
        return;
    // Any result other than a timeout, failure included, marks the process ended; status_ is set
    // only when the handle was signalled and the exit code could be read.
    ended_ = true;
    DWORD code = 0;
    if (waited == WAIT_OBJECT_0 && GetExitCodeProcess(handle, &code))
        status_ = static_cast<int>(code);
}

ToolRunResult runTool(const StartRequest& request, int timeoutMs) {
    ToolRunResult result;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0))
        return result;
    UniqueHandle reading(readEnd);
    UniqueHandle writing(writeEnd);
    // The read end is made non-inheritable, so only the write end passes to the child.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // In a job, so that a tool that hangs is ended with what it started.
    const UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    const Started started = createProcess(request, CREATE_SUSPENDED, writeEnd);
    writing.reset(); // the child holds its own copy: the pipe ends when the child does
    if (started.error != ERROR_SUCCESS)
        return result;
    const UniqueHandle process(started.information.hProcess);
    const UniqueHandle thread(started.information.hThread);
    // The child is assigned while still suspended and then resumed.
    const bool inJob = job.isValid() && AssignProcessToJobObject(job.get(), process.get());
    ResumeThread(thread.get());
    result.started = true;

    // The reader drains the pipe alongside the wait, so a child writing more than the pipe holds
    // is not blocked. The loop ends when ReadFile fails, as it does once every write end is
    // closed, or when it reads nothing.
    std::thread reader([&result, &reading] {
        char buffer[1 << 16];
        DWORD read = 0;
        while (ReadFile(reading.get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
            result.output.append(buffer, read);
    });
    // Any result other than the process ending, a failed wait included, counts as a timeout.
    if (WaitForSingleObject(process.get(), static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
        result.timedOut = true;
        if (inJob)
            TerminateJobObject(job.get(), ERROR_TIMEOUT);
        else
            TerminateProcess(process.get(), ERROR_TIMEOUT);
        // Waiting for the termination to finish lets the child's write end close, so the reader
        // can end.
        WaitForSingleObject(process.get(), INFINITE);
    }
    reader.join();
    DWORD code = 0;
    // The exit code is read only after a normal end; a timed-out run keeps its default status.
    if (!result.timedOut && GetExitCodeProcess(process.get(), &code))
        result.status = static_cast<int>(code);
    return result;
}

bool startAndForget(const StartRequest& request) {
    // Opens the program in a shown console window of its own, then closes both handles at once, so
    // nothing here tracks the child.
    const Started started = createProcess(request);
    if (started.error != ERROR_SUCCESS)
        return false;
    CloseHandle(started.information.hThread);
    CloseHandle(started.information.hProcess);
    return true;
}

std::string ownProgramPath() {
    // GetModuleFileNameW returns the buffer size when it truncates, so only a length below the
    // size means the path fit. For example, a 300-character path in 260 slots returns 260, the
    // buffer doubles to 520, and the next call fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::string();
        if (length < path.size())
            return wide::toUtf8(path.data(), length);
        path.resize(path.size() * 2); // cut short: a longer buffer
    }
}

std::string commandInterpreterPath() {
    // ComSpec is used only when it names an existing file; otherwise the path is the system folder
    // plus \cmd.exe. If GetSystemDirectoryW fails or needs more than MAX_PATH, the folder part is
    // empty and the result is just "\cmd.exe".
    const std::optional<std::string> comSpec = environmentVariable("ComSpec");
    if (comSpec && fileExists(*comSpec))
        return *comSpec;
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    return wide::toUtf8(system, length < MAX_PATH ? length : 0) + "\\cmd.exe";
}

} // namespace platform
