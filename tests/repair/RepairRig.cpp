#include "RepairRig.h"

#include "ConsoleDriver.h"

#include <QtTest>

std::optional<int> RepairRig::finishConsole() {
    const std::shared_ptr<ConsoleRun> console = repair.state().lastConsole;
    if (!console)
        return std::nullopt;
    if (console->isRunning()) {
        const bool ended = testsupport::pressKeysUntilExit(console->processId(), [&](int waitMs) {
            QTest::qWait(waitMs);
            return !console->isRunning();
        });
        if (!ended)
            qWarning("the console did not end");
    }
    // Called after the wait, so the repair sees that the console has ended before its exit status
    // is returned.
    repair.consoleChanged(); // as the window does when the console's end shows
    return console->exitStatus();
}

void RepairRig::useStandInTools() {
    folder.writeProgram("gbak.exe", testsupport::standInGbak);
    folder.writeProgram("gfix.exe", testsupport::standInGfix);
}
