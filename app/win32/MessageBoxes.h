#pragma once

#include <windows.h>

#include <string>

// The program's boxes, modal to `owner` (none before the window exists); texts are UTF-8.

// A yes/no question without an icon: "Sim" and "Não", Sim the default; Esc and the close box
// give no answer.
bool askQuestion(HWND owner, const std::string& text, const std::string& title);

// An information message with one "OK", centred on the screen, titled with the application's
// title.
void tellInformation(HWND owner, const std::string& text);

// The error report: the same with the error icon, the text ended with a full stop when it needs
// one.
void reportError(HWND owner, const std::string& text);

// The title of the running program, shown on its message boxes.
std::string applicationTitle();
