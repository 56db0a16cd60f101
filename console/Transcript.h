#pragma once

#include <QFile>
#include <QString>

namespace console {

// For tests: when CORRIGEX_CONSOLE_TRANSCRIPT names a file, everything the window shows is
// appended to it as UTF-8, as it is shown. Unset, nothing is written.
class Transcript {
public:
    Transcript();
    void append(const QString& text);

private:
    QFile file_;
};

} // namespace console
