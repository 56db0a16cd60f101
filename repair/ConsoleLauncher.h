#pragma once

#include "HelperPrograms.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One console started on a command script; never waited for, only asked how it is doing.
class ConsoleRun {
public:
    virtual ~ConsoleRun() = default;
    virtual bool isRunning() = 0;
    // The exit status once it ended; none while it runs, when it was killed, or never started.
    virtual std::optional<int> exitStatus() = 0;
    virtual std::int64_t processId() const = 0; // 0 when it never started
    // A handle the window's event loop can watch for the console's end (a POSIX pidfd, a
    // Windows process handle); -1 when there is none.
    virtual std::intptr_t endHandle() const = 0;
    // When it could not be started: the operator's text saying which program and why.
    virtual std::optional<std::string> startFailure() const = 0;
    // It was stopped because a bounded file grew past its limit.
    virtual bool stoppedAtSizeLimit() = 0;
};

// How large the tools a console runs may make a file: POSIX, any file they write (a write past
// the limit ends the tool); Windows, the files named, watched while the console runs, which is
// ended with its tools when one of them grows past it. A limit of 0 bounds nothing.
struct FileSizeBound {
    std::uint64_t limit = 0;
    std::vector<std::string> files;
};

class ConsoleLauncher {
public:
    virtual ~ConsoleLauncher() = default;
    // Starts the console on the script, in the working folder.
    virtual std::shared_ptr<ConsoleRun> start(const std::string& scriptPath,
                                              const std::string& workingFolder,
                                              const FileSizeBound& bound) = 0;
    // The tools' password the consoles started from now on get.
    virtual void useToolPassword(const std::string& password) = 0;
    // What the consoles' scripts may start besides the tools.
    virtual HelperPrograms helperPrograms() const { return {}; }
};

// How a console is started: a program given by its path, the arguments that come before the
// script, the folders where the console looks for the tools after those of its PATH, and the
// title of its window. The script is named by its full path, or (scriptByName) as the file of
// that name in the working folder, for cmd.exe, which drops the quotes around a path holding
// & ( ) ^ and then cannot find it.
struct ConsoleCommand {
    explicit ConsoleCommand(std::string program,
                            std::vector<std::string> argumentsBeforeScript = {})
        : program(std::move(program)), argumentsBeforeScript(std::move(argumentsBeforeScript)) {}

    std::string program;
    std::vector<std::string> argumentsBeforeScript;
    std::vector<std::string> toolFolders;
    std::string windowTitle;
    bool scriptByName = false;
    HelperPrograms helpers;
};

// Starts a console program with the tool password in its environment.
class ProcessConsoleLauncher : public ConsoleLauncher {
public:
    ProcessConsoleLauncher(ConsoleCommand command, std::string toolPassword);
    std::shared_ptr<ConsoleRun> start(const std::string& scriptPath,
                                      const std::string& workingFolder,
                                      const FileSizeBound& bound) override;
    void useToolPassword(const std::string& password) override { toolPassword_ = password; }
    HelperPrograms helperPrograms() const override { return command_.helpers; }

private:
    ConsoleCommand command_;
    std::string toolPassword_;
};
