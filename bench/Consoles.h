#pragma once

#include <string>
#include <vector>

#include "Measure.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ConsoleRun;

namespace bench {

class TranscriptWatch;
class XWatch;

inline const QByteArray transcriptVariable = QByteArrayLiteral("CORRIGEX_CONSOLE_TRANSCRIPT");

// Waits for the console's final pause prompt and notes when it appeared, runs atPause, then
// closes the window as an operator may and waits for the console to end. False when no prompt
// came.
bool finishAtPause(XWatch& x, TranscriptWatch& transcript, ConsoleRun& console, double* promptAtMs,
                   const std::function<void()>& atPause = {});

// The tool lines of a command script as bash lines, each followed by `onFailure` when it fails,
// as the script's "if errorlevel 1 goto falha" does.
QByteArray bashToolLines(const std::vector<std::string>& scriptLines, const QByteArray& onFailure);

// Runs a bash script in folder with ToolPassword set, in a session of its own, its output read
// and dropped as a console would show it. Milliseconds from start to end, or nothing when it
// failed.
std::optional<double> runBash(const Options& options, const QString& folder,
                              const QByteArray& script);

} // namespace bench
