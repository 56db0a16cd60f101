#pragma once

#include <windows.h>

#include <string>

// Asks for the tools' user and password, saying why; `user` comes filled in. The password is
// shown as dots and stays in memory only. False when the operator gave up.
bool askForLogin(HWND owner, const std::string& reason, std::string* user, std::string* password);
