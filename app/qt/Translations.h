#pragma once

class QCoreApplication;

// Installs Qt's own Brazilian Portuguese translations, whatever the system locale.
void installBrazilianPortuguese(QCoreApplication& application);
