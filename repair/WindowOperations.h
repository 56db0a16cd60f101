#pragma once

#include <cstdint>
#include <string>

// What the repair may do with the main window: read the path box, switch the step buttons,
// ask a yes/no question, tell the operator something, and have the window's event loop say
// when a console ends. Steps are numbered 1 to 5; texts are UTF-8.
class WindowOperations {
public:
    virtual ~WindowOperations() = default;
    virtual std::string pathText() const = 0;
    virtual bool stepEnabled(int step) const = 0;
    virtual void setStepEnabled(int step, bool enabled) = 0;
    virtual bool ask(const std::string& text, const std::string& title) = 0;
    virtual void tell(const std::string& text) = 0;
    // The window calls RepairProcedure::consoleEnded() once the handle (ConsoleRun::endHandle)
    // shows that the console's process has ended.
    virtual void watchConsoleEnd(std::intptr_t endHandle) = 0;
};
