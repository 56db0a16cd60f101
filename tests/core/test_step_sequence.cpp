/*
 * Tests how applyPathChanged and applyStepDone decide which of the five steps a window enables.
 * RecordingWindow records the enabled set as a string of step digits. The second case overrides
 * setStepEnabled to log every switch, so the order of the calls is checked as well as the final
 * state.
 */
#include "RecordingWindow.h"
#include "StepSequence.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

// Events: 'p' is a change of the path text, a digit is that step done.
TEST_CASE("the enabled steps follow the events") {
    struct Case {
        const char* name;
        std::string events;
        std::string enabledAfter;
    };
    // Each step enables the next. Passo 2 also enables Passo 1 again, Passo 5 leaves nothing
    // enabled, and a path change adds Passo 1 to what was already enabled, e.g. p1234 gives 5,
    // then p gives 15, then 1 gives 25.
    const std::vector<Case> cases = {
        {"fresh window", "", ""},
        {"path typed", "p", "1"},
        {"every keystroke", "ppp", "1"},
        {"Passo 1", "p1", "2"},
        {"Passo 2", "p12", "13"},
        {"Passo 1 again after Passo 2", "p121", "2"},
        {"Passo 3", "p123", "4"},
        {"path changed after Passo 3", "p123p", "14"},
        {"Passo 4", "p1234", "5"},
        {"Passo 5", "p12345", ""},
        {"start over after Passo 4", "p1234p1", "25"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        RecordingWindow window;
        for (const char event : c.events) {
            if (event == 'p')
                applyPathChanged(window);
            else
                applyStepDone(window, event - '0');
        }
        CHECK(window.enabledSteps() == c.enabledAfter);
    }
}

TEST_CASE("the flags are switched in order") {
    // A window that records the order of the switches.
    struct OrderWindow : RecordingWindow {
        std::vector<std::string> switches;
        void setStepEnabled(int step, bool on) override {
            switches.push_back(std::to_string(step) + (on ? "+" : "-"));
            RecordingWindow::setStepEnabled(step, on);
        }
    } window;
    for (int step = 1; step <= 5; ++step)
        applyStepDone(window, step);
    // Step by step: Passo 1 gives 1- 2+; Passo 2 gives 3- 1+ 2- 3+; Passo 3 gives 1- 3- 4+; Passo
    // 4 gives 4- 5+; Passo 5 gives 5-.
    CHECK(window.switches == std::vector<std::string>{"1-", "2+", "3-", "1+", "2-", "3+", "1-",
                                                      "3-", "4+", "4-", "5+", "5-"});
}
