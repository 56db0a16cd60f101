#pragma once

#include "MainWindowParts.h"

#include <windows.h>

#include <vector>

// The parts in the order their controls are made. Sibling windows keep the order they were made
// in (the first on top), and that order is both the tab order and which part shows over which:
// tab stops first in their tab order, then the other controls, the captions, and the bevels,
// each bevel beneath the smaller ones it may enclose.
std::vector<const main_window::Part*> controlsInCreationOrder();

// The control of one part of the main window, with the window's font; none for the open dialog,
// which is no window of its own.
HWND createControl(HWND form, const main_window::Part& part, int controlId, HFONT font);
