#pragma once

#include <QString>

// A yes/no question without an icon. Yes is the default; Esc and the close box give no answer.
bool askQuestion(const QString& text, const QString& title);

// An information message centred on the screen, titled with the application's title.
void tellInformation(const QString& text);

// The error report: error icon, one OK button, the text ended with a full stop when it needs one.
void reportError(const QString& text);

// The title of the running program, shown on its message boxes.
QString applicationTitle();
