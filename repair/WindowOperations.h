#pragma once

#include <QString>

// What the repair may do with the main window: read the path box, switch the step buttons,
// ask a yes/no question and tell the operator something. Steps are numbered 1 to 5.
class WindowOperations {
public:
    virtual ~WindowOperations() = default;
    virtual QString pathText() const = 0;
    virtual bool stepEnabled(int step) const = 0;
    virtual void setStepEnabled(int step, bool enabled) = 0;
    virtual bool ask(const QString& text, const QString& title) = 0;
    virtual void tell(const QString& text) = 0;
};
