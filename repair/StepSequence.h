#pragma once

class WindowOperations;

inline constexpr int stepCount = 5;

// Which step buttons a finished step switches, in the order they are switched.
void applyStepDone(WindowOperations& window, int step);

// A change of the path text offers Passo 1 again and takes nothing away.
void applyPathChanged(WindowOperations& window);
