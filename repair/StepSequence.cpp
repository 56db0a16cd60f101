/*
 * Switches the step buttons from a fixed table: each finished step has one row of changes, applied
 * in row order, and a path change only turns Passo 1 back on.
 */
#include "StepSequence.h"

#include "WindowOperations.h"

#include <vector>

namespace {

struct FlagChange {
    int step;
    bool enabled;
};

// Row n-1 holds the changes after Passo n.
const std::vector<FlagChange>& flagChangesAfter(int step) {
    static const std::vector<FlagChange> table[stepCount] = {
        {{1, false}, {2, true}, {3, false}},
        {{1, true}, {2, false}, {3, true}},
        {{1, false}, {3, false}, {4, true}},
        {{4, false}, {5, true}},
        {{5, false}},
    };
    // step must be 1 to stepCount. After Passo 1, for one, button 1 goes off, 2 on and 3 off.
    return table[step - 1];
}

} // namespace

void applyStepDone(WindowOperations& window, int step) {
    for (const FlagChange& change : flagChangesAfter(step))
        window.setStepEnabled(change.step, change.enabled);
}

void applyPathChanged(WindowOperations& window) {
    if (!window.stepEnabled(1))
        window.setStepEnabled(1, true);
}
