#pragma once

class QCoreApplication;

// Before the application exists: the file dialog shows dates as the system's locale has them,
// which is read once, from the environment.
void useBrazilianDatesAndTimes();

// Installs Qt's own Brazilian Portuguese translations, and the program's own for what they lack,
// whatever the system locale.
void installBrazilianPortuguese(QCoreApplication& application);
