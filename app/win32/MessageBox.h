#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A modal message box of the program's own, not MessageBoxW: its buttons, their texts and what
// Esc and the close box do are then the same on every Windows, in every language, and under wine.
struct MessageBoxButton {
    int id;
    std::wstring text;
};

struct MessageBoxDesign {
    std::wstring title;
    std::wstring text;
    bool errorIcon = false;
    std::vector<MessageBoxButton> buttons; // left to right; the first is the default
    int escapeAnswer = 0;                  // what Esc and the close box answer; 0: nothing
};

// Shows the box centred on the screen, modal to `owner` (none at start-up), and returns the id
// of the button that closed it.
int showMessageBox(HWND owner, const MessageBoxDesign& design);
