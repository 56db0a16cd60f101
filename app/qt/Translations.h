#pragma once

class QCoreApplication;

// Installs Qt's own Brazilian Portuguese translations, and the program's own for what they lack,
// whatever the system locale.
void installBrazilianPortuguese(QCoreApplication& application);
