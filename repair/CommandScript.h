#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

inline const QString commandScriptName = QStringLiteral("comand.bat");

// The lines of the command script of a step (1 to 4), each ended with CR LF. The password is
// referred to as %ToolPassword%, never written.
QList<QByteArray> commandScriptLines(int step, const QString& toolUser,
                                     const QString& databasePath);

// A path holding a double quote or a control character cannot be quoted safely in a script.
bool canQuoteInScript(const QString& databasePath);
