#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What the repair may do with the main window: read the path box, switch the step buttons,
// ask a yes/no question, tell the operator something, have the window's event loop say when a
// console ends or writes into the working folder, and have it wait for work done beside it. Steps
// are numbered 1 to 5; texts are UTF-8.
class WindowOperations {
public:
    virtual ~WindowOperations() = default;
    virtual std::string pathText() const = 0;
    virtual bool stepEnabled(int step) const = 0;
    virtual void setStepEnabled(int step, bool enabled) = 0;
    virtual bool ask(const std::string& text, const std::string& title) = 0;
    virtual void tell(const std::string& text) = 0;
    // Asks for the tools' user and password, saying why; `user` comes filled with the one used
    // so far. False when the operator gave up.
    virtual bool askLogin(const std::string& reason, std::string* user, std::string* password) = 0;
    // From now on, and instead of the console watched before, the window calls
    // RepairProcedure::consoleChanged() whenever a file comes or goes in the folder, and once the
    // handle (ConsoleRun::endHandle) shows that the console's process has ended.
    virtual void watchConsole(std::intptr_t endHandle, const std::string& folder) = 0;
    // From now on, and while it goes on answering the operator, the window calls `poll` a few
    // times a second, never from inside a call of its own, until it answers false.
    virtual void watchWork(std::function<bool()> poll) = 0;
    // What work beside the window is doing, shown in place of the step's caption; empty brings
    // the caption back.
    virtual void showProgress(int step, const std::string& text) = 0;
};
