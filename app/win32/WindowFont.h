#pragma once

#include <windows.h>

// The design's font, "MS Sans Serif" 8 pt, where the system has it; else the dialog font at the
// same size. The caller deletes it.
HFONT createWindowFont();
