#pragma once

#include "RepairReport.h"
#include "RepairState.h"
#include "ToolSettings.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class ConsoleLauncher;
namespace platform {
struct FileIdentity;
}
class WindowOperations;

// A step that stopped on an error for the application's error report; the message is meant for
// the operator.
class StepError : public std::runtime_error {
public:
    explicit StepError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// The command script could not be written.
class ScriptWriteError : public StepError {
    using StepError::StepError;
};

// The console could not be started on the script.
class ConsoleStartError : public StepError {
    using StepError::StepError;
};

// The five repair steps, run against the window operations. The working folder is where the
// scripts, the backup and its log go, and where the consoles run.
class RepairProcedure {
public:
    RepairProcedure(WindowOperations& window, ConsoleLauncher& consoles, ToolSettings settings,
                    std::string workingFolder);
    ~RepairProcedure();

    void pathChanged();
    // Runs Passo `step` (1 to 5). Throws a StepError when its script cannot be written or its
    // console cannot be started.
    void runStep(int step);
    // What the window calls when the console it watches has ended, or something changed in the
    // working folder while it runs: the moment a script's success mark appears is the moment its
    // tools were done.
    void consoleChanged();
    // While Passo 5 counts the rows beside the window: the window calls this until it answers
    // false, and Passo 5 ends once the count is done.
    bool workChanged();
    // Whether the window may close now; asks the operator first while the original is aside.
    bool mayClose();

    const RepairState& state() const { return state_; }

private:
    struct StepRun;
    struct Counting;
    enum class Finish { Kept, NotRestored, Wait, Counting };

    bool consoleStillOpen();
    void noteMarks(StepRun& run);
    void tellVerdict(bool finished);
    void tellAndOffer(const std::string& text, int step);
    bool passo1BeforeScript(const std::string& path);
    bool backupIsSafe(const std::string& path);
    bool loginAccepted(const std::string& path);
    bool keepCopyOfOriginal(const std::string& path);
    bool passo3BeforeScript(const std::string& path);
    void passo4(const std::string& path);
    void passo5(const std::string& path);
    void endPasso5(const std::string& database, Finish finish);
    Finish finishRestored(const std::string& database);
    Finish finishCounted(const std::string& database, RepairFacts facts,
                         const platform::FileIdentity& found, const RowAccounting* rows);
    void stopCounting();
    bool changedSinceToolsEnded(const StepRun& run, const platform::FileIdentity& now) const;
    std::vector<std::string> keptAsideFiles(const RepairFacts& facts) const;
    bool putOriginalBack(const std::string& database);
    std::optional<SalvageReport> salvageReport(const std::string& name) const;
    void tellRepairReport(const RepairFacts& facts);
    void writeScript(int step, const std::string& path, const std::string& token);
    void removeMarks(); // those of an earlier console; a ScriptWriteError when one stays
    void startConsole(int step, const std::string& path, const std::string& token);
    std::string inWorkingFolder(const std::string& name) const;

    WindowOperations& window_;
    ConsoleLauncher& consoles_;
    ToolSettings settings_;
    std::string workingFolder_;
    RepairState state_;
    // What is known of the last console started, of Passo 3's and of Passo 4's.
    std::shared_ptr<StepRun> lastRun_;
    std::shared_ptr<StepRun> backupRun_;
    std::shared_ptr<StepRun> restoreRun_;
    std::unique_ptr<Counting> counting_;
};
