#pragma once

class QCoreApplication;

#include <QString>

// Installs Qt's own Brazilian Portuguese translations from their folder (by default Qt's own),
// and, over them, the program's own for what must not depend on them (the answers of a
// question) and what they lack, whatever the system locale.
void installBrazilianPortuguese(QCoreApplication& application,
                                const QString& qtTranslationsFolder = QString());
