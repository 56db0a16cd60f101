#pragma once

#include <QString>

// The program file's name after its last separator, cut at its first dot, with every character
// after the first in lower case: "CorrigexBase" gives "Corrigexbase".
QString applicationTitleFor(const QString& programPath);

// The title of the running program, shown on its message boxes.
QString applicationTitle();
