#include "RepairProcedure.h"

#include "AnalysisVerdict.h"
#include "BackupProgram.h"
#include "CommandScript.h"
#include "ConsoleLauncher.h"
#include "DatabaseHeader.h"
#include "ExactCopy.h"
#include "FileSystem.h"
#include "FreeName.h"
#include "HeldFile.h"
#include "LoginCheck.h"
#include "Messages.h"
#include "MetadataCheck.h"
#include "PathRules.h"
#include "RepairReport.h"
#include "RowAccounting.h"
#include "StepSequence.h"
#include "SystemReason.h"
#include "TempDbPath.h"
#include "ToolsAndDatabase.h"
#include "WindowOperations.h"
#include "WorkingFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <utility>

using platform::ErrorKind;
using platform::FileIdentity;
using platform::HeldFile;
using platform::SystemError;

// One console started on a step's script, and what the repair learnt of it.
struct RepairProcedure::StepRun {
    int step = 0;
    std::string database; // the path text the step worked on
    std::string token;    // what the script writes into its success mark
    std::shared_ptr<ConsoleRun> console;
    std::uint64_t sizeLimit = 0;
    // The last mark of the tools' end this run wrote, and Passo 3's database and backup, and
    // the file Passo 4's restore made, as they stood once it was seen; without such a mark, as
    // they stood when the success mark was.
    std::optional<FileIdentity> toolsDone;
    bool markSeen = false;
    std::optional<FileIdentity> databaseAtMark;
    std::optional<FileIdentity> backupAtMark;
    bool ended = false;
    bool succeeded = false;
    std::optional<FileIdentity> mark;          // once the console ended with its success mark
    std::optional<FileIdentity> originalAside; // Passo 4: the database it moved to TempDbPath
};

namespace {

// No kill and no close can leave this in the mark: only the end of this script's success path.
std::string newToken(int step) {
    std::random_device random;
    std::ostringstream token;
    token << "passo" << step << '-' << std::hex << random() << random() << "-ok";
    return token.str();
}

std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find_first_of("\r\n"));
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

std::string shortfallText(const std::vector<TableRows>& shortfalls) {
    std::string text;
    for (const TableRows& table : shortfalls) {
        text += (text.empty() ? "" : "; ") + table.table + ": " +
                std::to_string(table.restored + table.keptAside) + " de " +
                std::to_string(table.original);
        if (table.unreadable > 0)
            text += " (e " + std::to_string(table.unreadable) + " registros ilegíveis)";
        if (table.unreadablePages > 0)
            text += " (e " + std::to_string(table.unreadablePages) + " páginas ilegíveis)";
    }
    return text;
}

std::string namesText(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The report is read beside the database, often on Windows, by any text editor: the mark of
// UTF-8 first, lines ended as Windows ends them.
std::string withWindowsLineEnds(const std::string& text) {
    std::string lines = "\xEF\xBB\xBF";
    for (const char c : text)
        lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return lines;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.file == b.file;
}

// Well above what any step needs of the database file, far below what a runaway tool makes.
std::uint64_t sizeLimitFor(std::uint64_t databaseSize) {
    constexpr std::uint64_t gigabyte = std::uint64_t(1) << 30;
    return std::max(databaseSize * 4, databaseSize + gigabyte);
}

} // namespace

RepairProcedure::RepairProcedure(WindowOperations& window, ConsoleLauncher& consoles,
                                 ToolSettings settings, std::string workingFolder)
    : window_(window), consoles_(consoles), settings_(std::move(settings)),
      workingFolder_(std::move(workingFolder)) {}

RepairProcedure::~RepairProcedure() {
    stopCounting();
}

void RepairProcedure::pathChanged() {
    applyPathChanged(window_);
}

void RepairProcedure::runStep(int step) {
    if (counting_) {
        window_.tell(messages::stillCountingRows);
        return;
    }
    consoleChanged(); // in case the window has not passed a change on yet
    if (consoleStillOpen()) {
        window_.tell(messages::consoleStillOpen);
        return;
    }
    const std::string path = window_.pathText();
    if (const std::optional<std::string> refusal = refusalOfPath(step, path, workingFolder_)) {
        window_.tell(*refusal);
        return;
    }
    switch (step) {
    case 1:
        if (!passo1BeforeScript(path))
            return;
        break;
    case 3:
        if (!passo3BeforeScript(path))
            return;
        break;
    case 4:
        passo4(path);
        return;
    case 5:
        passo5(path);
        return;
    }
    const std::string token = newToken(step);
    writeScript(step, path, token);
    startConsole(step, path, token);
    applyStepDone(window_, step);
}

void RepairProcedure::consoleChanged() {
    if (!lastRun_ || lastRun_->ended)
        return;
    StepRun& run = *lastRun_;
    noteMarks(run);
    if (run.console->isRunning())
        return;
    noteMarks(run); // what the script wrote just before it ended
    run.ended = true;
    run.succeeded = run.markSeen;
    if (run.succeeded)
        run.mark = platform::identityOf(inWorkingFolder(working_files::successMark));
    if (run.console->stoppedAtSizeLimit())
        window_.tell(messages::toolStoppedAtSizeLimit(run.step, run.sizeLimit));
    if (run.step == 1)
        tellVerdict(run.succeeded);
    if (!run.succeeded && run.step == 2)
        window_.tell(messages::mendFailedGoOn);
}

// A mark counts only when it holds this run's token: a file planted under its name is no mark.
void RepairProcedure::noteMarks(StepRun& run) {
    const auto holdsToken = [&run](const std::string& path) {
        const std::optional<std::string> written = platform::readStart(path, 256);
        return written && firstLine(*written) == run.token;
    };
    const auto takeStock = [this, &run] {
        run.databaseAtMark = platform::identityOf(run.database);
        if (run.step == 3)
            run.backupAtMark = platform::identityOf(inWorkingFolder(working_files::backup));
    };
    const std::string toolsEnd = inWorkingFolder(working_files::toolsEndMark);
    const std::optional<FileIdentity> end = platform::identityOf(toolsEnd);
    if (end && end != run.toolsDone && holdsToken(toolsEnd)) {
        run.toolsDone = end;
        takeStock();
    }
    if (!run.markSeen && holdsToken(inWorkingFolder(working_files::successMark))) {
        run.markSeen = true;
        if (!run.toolsDone)
            takeStock();
    }
}

// gfix's validation says in English, and only in its output, whether it found damage; gfix -L
// names the transactions in limbo; the salvage program counts the rows no committed
// transaction wrote, which the inventory may hide when it is what was damaged.
void RepairProcedure::tellVerdict(bool finished) {
    const auto written = [this](const std::string& name) {
        return platform::readStart(inWorkingFolder(name), 1 << 20);
    };
    const AnalysisVerdict verdict =
        analysisVerdict(finished, written(working_files::limbo), written(working_files::analysis),
                        written(working_files::transactionsOnPages));
    state_.verdict = verdict;
    if (!verdict.finished)
        window_.tell(messages::analysisNotFinished(verdict.toolOutput, damageList(verdict.damage)));
    else if (verdict.damage.empty())
        window_.tell(messages::analysisFoundNoDamage(verdict.warnings));
    else
        window_.tell(messages::analysisFoundDamage(damageList(verdict.damage)));
}

bool RepairProcedure::mayClose() {
    return !state_.movedAside || window_.ask(messages::leaveWithOriginalAside(state_.TempDbPath),
                                             messages::questionTitle);
}

std::string RepairProcedure::inWorkingFolder(const std::string& name) const {
    return platform::pathInFolder(workingFolder_, name);
}

bool RepairProcedure::consoleStillOpen() {
    return state_.lastConsole && state_.lastConsole->isRunning();
}

// A refusal that sends the operator to a step makes sure its button can be pressed.
void RepairProcedure::tellAndOffer(const std::string& text, int step) {
    window_.setStepEnabled(step, true);
    window_.tell(text);
}

bool RepairProcedure::passo1BeforeScript(const std::string& path) {
    const std::string temp = TempDbPathFor(path);
    if (platform::fileExists(temp) && !platform::isSameFile(temp, path))
        window_.tell(messages::previousRepairCopy(temp));
    // While the original is aside, what Passo 5 needs to put it back is kept.
    if (!state_.movedAside) {
        state_.TempDbPath.clear();
        state_.BackupDbPath.clear();
        state_.backupConsole.reset();
        state_.restoreConsole.reset();
        backupRun_.reset();
        restoreRun_.reset();
    }

    if (!platform::fileExists(path)) {
        window_.tell(messages::fileNotFound);
        return false;
    }
    if (const std::optional<std::string> refusal = toolsCannotOpen(path, workingFolder_)) {
        window_.tell(*refusal);
        return false;
    }
    platform::deleteFile(inWorkingFolder(working_files::analysis));
    platform::deleteFile(inWorkingFolder(working_files::limbo));
    platform::deleteFile(inWorkingFolder(working_files::transactionsOnPages));
    // The login is asked last: an engine's attach writes into the database's header. So the
    // copy kept without a backup holds the bytes the operator named, and what else can stop the
    // step is found out first: a working folder that cannot take the script (written again once
    // the login is known) or lose an earlier mark.
    if (!backupIsSafe(path))
        return false;
    writeScript(1, path, newToken(1));
    removeMarks();
    if (loginAccepted(path))
        return true;
    // Passo 1 stays as it was: no script of its own is left behind.
    platform::deleteFile(inWorkingFolder(working_files::script));
    return false;
}

// The operator has a backup, or goes on without one and the bytes named are kept first.
bool RepairProcedure::backupIsSafe(const std::string& path) {
    if (window_.ask(messages::backupTaken, messages::questionTitle))
        return true;
    if (window_.ask(messages::backupNow, messages::questionTitle)) {
        startBackupProgram(workingFolder_);
        return false;
    }
    if (!window_.ask(messages::continueWithoutBackup, messages::questionTitle))
        return false;
    const bool kept =
        std::any_of(state_.keptCopies.begin(), state_.keptCopies.end(), [&path](const auto& copy) {
            return platform::samePathText(copy.first, path) && platform::fileExists(copy.second);
        });
    return kept || keepCopyOfOriginal(path);
}

// Before any tool runs: a login the tools would refuse is asked for again, for the rest of this
// run; the operator may give up, and Passo 1 stays as it was.
bool RepairProcedure::loginAccepted(const std::string& path) {
    for (LoginVerdict verdict = checkLogin(settings_, path, workingFolder_);
         verdict != LoginVerdict::Accepted; verdict = checkLogin(settings_, path, workingFolder_)) {
        std::string user = settings_.user;
        std::string password;
        const std::string reason = verdict == LoginVerdict::Refused
                                       ? messages::loginRefused(settings_.user)
                                       : messages::loginNotPermitted(settings_.user);
        if (!window_.askLogin(reason, &user, &password))
            return false;
        if (!isValidToolUser(user)) {
            window_.tell(messages::invalidToolUser);
            continue;
        }
        if (password.size() > longestToolPassword) {
            window_.tell(messages::toolPasswordTooLong);
            continue;
        }
        if (!isValidToolPassword(password)) {
            window_.tell(messages::invalidToolPassword);
            continue;
        }
        settings_.user = user;
        settings_.password = password;
        consoles_.useToolPassword(password);
    }
    return true;
}

// Passo 1 and Passo 2 write into the database itself: without a backup, the bytes the operator
// named are kept first, beside it.
bool RepairProcedure::keepCopyOfOriginal(const std::string& path) {
    SystemError error;
    const std::unique_ptr<HeldFile> original = HeldFile::hold(path, HeldFile::Use::Read, &error);
    if (!original) {
        window_.tell(platform::kindOf(error) == ErrorKind::InUse
                         ? messages::databaseInUse(1)
                         : messages::cannotKeepCopy(reasonText(error)));
        return false;
    }
    // Room for the copy and a little for whatever else writes there meanwhile.
    const std::uint64_t needed = original->identity().size + (std::uint64_t(1) << 20);
    const std::string folder = platform::parentFolder(path);
    if (const std::optional<std::uint64_t> free = platform::freeSpaceIn(folder);
        free && *free < needed) {
        window_.tell(messages::noSpaceForCopy(needed, *free, folder));
        return false;
    }
    for (const std::string& half : exact_copy::halfCopiesOf(path))
        window_.tell(messages::halfCopyFound(half));
    std::string copy;
    if (const SystemError made = exact_copy::make(*original, workingFolder_, &copy)) {
        window_.tell(messages::cannotKeepCopy(reasonText(made)));
        return false;
    }
    state_.keptCopies.emplace_back(path, copy);
    window_.tell(messages::copyKeptAt(copy));
    return true;
}

bool RepairProcedure::passo3BeforeScript(const std::string& path) {
    if (state_.movedAside) {
        tellAndOffer(messages::finishRepairBeforeBackup(state_.BackupDbPath, state_.TempDbPath), 5);
        return false;
    }
    if (platform::isInUse(path)) {
        window_.tell(messages::databaseInUse(3));
        return false;
    }
    platform::deleteFile(inWorkingFolder(working_files::log));
    platform::deleteFile(inWorkingFolder(working_files::backupSalvageReport));
    state_.TempDbPath = TempDbPathFor(path);
    if (platform::fileExists(inWorkingFolder(working_files::backup)))
        platform::deleteFile(inWorkingFolder(working_files::backup));
    state_.BackupDbPath = path;
    state_.restorePageSize = restorePageSizeFor(path);
    state_.backupConsole.reset();
    backupRun_.reset();
    return true;
}

// The backup holds the database as it was when gbak ended: the database is moved aside only
// while no engine can attach it, and only when nothing changed it since.
void RepairProcedure::passo4(const std::string& path) {
    if (state_.BackupDbPath.empty() || !backupRun_ || !backupRun_->succeeded) {
        tellAndOffer(messages::backupNotCompleted, 3);
        return;
    }
    if (!platform::samePathText(path, state_.BackupDbPath)) {
        tellAndOffer(messages::backupWasOfAnotherPath(state_.BackupDbPath), 1);
        return;
    }
    SystemError error;
    std::unique_ptr<HeldFile> database = HeldFile::hold(path, HeldFile::Use::MoveOrRemove, &error);
    if (!database) {
        switch (platform::kindOf(error)) {
        case ErrorKind::InUse:
            window_.tell(messages::databaseInUse(4));
            break;
        case ErrorKind::NotFound:
            tellAndOffer(messages::databaseOrBackupChangedAfterBackup, 3);
            break;
        default:
            window_.tell(messages::cannotMoveAsideBecause(state_.TempDbPath, reasonText(error)));
        }
        return;
    }
    const StepRun& backup = *backupRun_;
    const FileIdentity now = database->identity();
    if (changedSinceToolsEnded(backup, now) ||
        platform::identityOf(inWorkingFolder(working_files::backup)) != backup.backupAtMark) {
        tellAndOffer(messages::databaseOrBackupChangedAfterBackup, 3);
        return;
    }

    // The script is written before the database moves, so that a script that cannot be written
    // leaves the database where it is; a console that cannot start puts it back.
    const std::string token = newToken(4);
    platform::deleteFile(inWorkingFolder(working_files::restoreSalvageReport));
    writeScript(4, path, token);
    if (const SystemError moved = database->moveNoReplace(state_.TempDbPath)) {
        if (platform::kindOf(moved) == ErrorKind::AlreadyExists)
            window_.tell(messages::cannotMoveAside(state_.TempDbPath));
        else
            window_.tell(messages::cannotMoveAsideBecause(state_.TempDbPath, reasonText(moved)));
        return;
    }
    state_.movedAside = true;
    database.reset();
    state_.restoreConsole.reset();
    restoreRun_.reset();
    try {
        startConsole(4, path, token);
    } catch (const ConsoleStartError&) {
        std::unique_ptr<HeldFile> original =
            HeldFile::hold(state_.TempDbPath, HeldFile::Use::MoveOrRemove, &error);
        if (original && !original->moveNoReplace(path))
            state_.movedAside = false;
        throw;
    }
    // Taken before the move: a rename keeps the file, and wine forgets a moved handle's volume.
    restoreRun_->originalAside = now;
    applyStepDone(window_, 4);
}

void RepairProcedure::passo5(const std::string& path) {
    if (state_.movedAside && !platform::samePathText(path, state_.BackupDbPath)) {
        window_.tell(messages::repairUnderWayIsOf(state_.BackupDbPath, state_.TempDbPath));
        return;
    }
    // The name Passo 4 moved the original from, whatever spelling of it the box holds now.
    const std::string database = state_.movedAside ? state_.BackupDbPath : path;
    endPasso5(database, finishRestored(database));
}

void RepairProcedure::endPasso5(const std::string& database, Finish finish) {
    switch (finish) {
    case Finish::Counting:
        // Pressed again, it would only be told to wait.
        window_.setStepEnabled(5, false);
        window_.watchWork([this] { return workChanged(); });
        return;
    case Finish::Wait:
        return;
    case Finish::NotRestored:
        if (!putOriginalBack(database))
            return;
        break;
    case Finish::Kept:
        break;
    }
    applyStepDone(window_, 5);
    window_.tell(messages::stepsDone);
}

// The rows of the original and of the files that should hold them, counted beside the window;
// what is told and asked comes once the count is done.
struct RepairProcedure::Counting {
    std::string database;
    RepairFacts facts;
    platform::FileIdentity found;
    std::future<RowAccounting> result;
    std::mutex mutex;
    std::string table;
    std::uint64_t rows = 0;
    std::atomic<bool> stop{false};
};

bool RepairProcedure::workChanged() {
    if (!counting_)
        return false;
    if (counting_->result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        std::string table;
        std::uint64_t rows = 0;
        {
            const std::lock_guard<std::mutex> lock(counting_->mutex);
            table = counting_->table;
            rows = counting_->rows;
        }
        window_.showProgress(5, messages::countingRows(table, rows));
        return true;
    }
    const std::unique_ptr<Counting> done = std::move(counting_);
    window_.showProgress(5, std::string());
    window_.setStepEnabled(5, true);
    const RowAccounting rows = done->result.get();
    endPasso5(done->database, finishCounted(done->database, done->facts, done->found, &rows));
    return false;
}

void RepairProcedure::stopCounting() {
    if (!counting_)
        return;
    counting_->stop = true;
    counting_->result.wait();
    counting_.reset();
}

// The file Passo 4's restore made, and only that one, is kept: its owner and permissions become
// the original's, it is on the disk, and only then is the original removed, and only when every
// record on its pages is in the restored file or in a file of rows kept aside.
RepairProcedure::Finish RepairProcedure::finishRestored(const std::string& database) {
    const StepRun* restore = restoreRun_.get();
    if (!state_.movedAside || !restore || !restore->succeeded || !restore->databaseAtMark)
        return Finish::NotRestored;
    const std::optional<FileIdentity> found = platform::identityOf(database);
    if (!found)
        return Finish::NotRestored;
    // A file put in its place is not the restore's: it goes aside and the original comes back.
    if (!sameFile(*found, *restore->databaseAtMark) || platform::linkTarget(database)) {
        window_.tell(messages::restoredReplacedByAnotherProgram(database));
        return Finish::NotRestored;
    }
    const std::optional<std::string> header = platform::readStart(database, databaseHeaderBytes);
    if (!header || !looksLikeDatabase(*header, found->size))
        return Finish::NotRestored;
    RepairFacts facts;
    facts.database = database;
    facts.verdict = state_.verdict;
    facts.backupSalvage = salvageReport(working_files::backupSalvageReport);
    facts.restoreSalvage = salvageReport(working_files::restoreSalvageReport);
    // What another program wrote into the restored file is in no other file: both stay.
    if (changedSinceToolsEnded(*restore, *found)) {
        window_.tell(messages::restoredChangedByAnotherProgram(database));
        facts.accountingFailure = "outro programa alterou a base restaurada depois do PASSO 4";
        return finishCounted(database, facts, *found, nullptr);
    }
    // Read before the file is held, which on Windows no reader could open then.
    counting_ = std::make_unique<Counting>();
    Counting* counting = counting_.get();
    counting->database = database;
    counting->facts = facts;
    counting->found = *found;
    counting->result = std::async(std::launch::async, [counting, original = state_.TempDbPath,
                                                       database, aside = keptAsideFiles(facts)] {
        return accountForRows(original, database, aside,
                              [counting](const std::string& table, std::uint64_t rows) {
                                  const std::lock_guard<std::mutex> lock(counting->mutex);
                                  counting->table = table;
                                  counting->rows = rows;
                                  return !counting->stop;
                              });
    });
    return Finish::Counting;
}

// What the count of the rows says is told, and asked where rows are missing; none when the
// restored file was written after Passo 4 and the original is kept whatever the count.
RepairProcedure::Finish RepairProcedure::finishCounted(const std::string& database,
                                                       RepairFacts facts,
                                                       const platform::FileIdentity& found,
                                                       const RowAccounting* rows) {
    const std::string& temp = state_.TempDbPath;
    const StepRun* restore = restoreRun_.get();
    bool keepOriginal = rows == nullptr;
    if (rows) {
        facts.accountingFailure = rows->failure;
        facts.tables = rows->tables;
        facts.uncountedTables = rows->uncounted;
        if (!rows->failure)
            facts.metadataLacking = compareMetadata(rows->originalMetadata, rows->restoredMetadata);
        if (rows->failure)
            window_.tell(messages::rowsCouldNotBeAccountedFor(*rows->failure, temp));
        if (const std::vector<TableRows> lacking = rows->shortfalls(); !lacking.empty())
            window_.tell(messages::restoredLacksRows(shortfallText(lacking), temp));
        if (!rows->uncounted.empty())
            window_.tell(messages::tablesNotCounted(namesText(rows->uncounted), temp));
        if (!facts.metadataLacking.empty())
            window_.tell(messages::restoredHasLessMetadata(
                metadataShortfallText(facts.metadataLacking), temp));
        if (!rows->everyRowAccountedFor() || !facts.metadataLacking.empty()) {
            if (!window_.ask(messages::keepRestoredAnyway, messages::questionTitle))
                return Finish::NotRestored;
            keepOriginal = true;
        }
    }
    SystemError error;
    std::unique_ptr<HeldFile> restored = HeldFile::hold(database, HeldFile::Use::Finish, &error);
    if (!restored) {
        if (platform::kindOf(error) != ErrorKind::InUse)
            return Finish::NotRestored;
        window_.tell(messages::databaseInUse(5));
        return Finish::Wait;
    }
    const FileIdentity made = restored->identity();
    const std::optional<std::string> start = restored->readStart(databaseHeaderBytes);
    if (!restore || !sameFile(made, found) || !start || !looksLikeDatabase(*start, made.size))
        return Finish::NotRestored;

    if (const SystemError given = restored->takeOwnerAndPermissionsOf(temp)) {
        window_.tell(messages::cannotKeepOwnerAndPermissions(reasonText(given)));
        window_.tell(messages::originalPreservedAt(temp));
    } else if (const SystemError flushed = restored->flush()) {
        window_.tell(messages::cannotMakeDurable(reasonText(flushed)));
        window_.tell(messages::originalPreservedAt(temp));
    } else {
        restored.reset();
        std::unique_ptr<HeldFile> original =
            HeldFile::hold(temp, HeldFile::Use::MoveOrRemove, &error);
        if (!original && platform::kindOf(error) == ErrorKind::InUse) {
            window_.tell(messages::originalAsideInUse(temp));
            return Finish::Wait;
        }
        // Only the file Passo 4 moved aside is removed, and only while nobody has it.
        const bool itsOwn = original && restore->originalAside &&
                            sameFile(original->identity(), *restore->originalAside);
        std::string keptAt;
        if (itsOwn && keepOriginal &&
            !underFreeName(
                database + ".original",
                [&original](const std::string& name) { return original->moveNoReplace(name); },
                &keptAt))
            window_.tell(messages::originalKeptAt(keptAt));
        else if ((!itsOwn || keepOriginal || original->remove()) && platform::fileExists(temp))
            window_.tell(messages::originalPreservedAt(temp));
    }
    state_.movedAside = false;
    tellRepairReport(facts);
    return Finish::Kept;
}

// A tool's end is when its script wrote the mark that follows its last line: a file written
// after that, or a different file at the path, is not what the tools left.
bool RepairProcedure::changedSinceToolsEnded(const StepRun& run, const FileIdentity& now) const {
    if (!run.databaseAtMark || now != *run.databaseAtMark)
        return true;
    return run.toolsDone && run.toolsDone->device == now.device &&
           now.modified > run.toolsDone->modified;
}

// The files of rows the second chances kept aside, where their reports name them.
std::vector<std::string> RepairProcedure::keptAsideFiles(const RepairFacts& facts) const {
    std::vector<std::string> files;
    for (const auto* report : {&facts.restoreSalvage, &facts.backupSalvage})
        if (*report && !(*report)->setAsideFile.empty())
            files.push_back((*report)->setAsideFile);
    return files;
}

// The report names the file of rows kept aside as the salvage program was given it, which may
// be a name in the working folder: the operator is told where it is.
std::optional<SalvageReport> RepairProcedure::salvageReport(const std::string& name) const {
    const std::optional<std::string> text = platform::readStart(inWorkingFolder(name), 1 << 20);
    std::optional<SalvageReport> report = text ? parseSalvageReport(*text) : std::nullopt;
    if (report && !report->setAsideFile.empty())
        report->setAsideFile = inWorkingFolder(report->setAsideFile);
    return report;
}

// What the repair cost, told and kept beside the database under a name of its own.
void RepairProcedure::tellRepairReport(const RepairFacts& facts) {
    if (!repairHadCost(facts))
        return;
    const std::string report = repairReportText(facts);
    std::string file;
    const SystemError error = underFreeName(
        facts.database + ".relatorio-do-reparo.txt",
        [&report](const std::string& name) {
            return platform::writeNewFile(name, withWindowsLineEnds(report));
        },
        &file);
    window_.tell(error ? messages::repairReportNotKept(report, reasonText(error))
                       : messages::repairReportKeptAt(report, file));
}

// A restore that failed: whatever it left at the path goes aside under a new name, and the
// original comes back to the path: the bytes the operator named when a copy of them was kept,
// else the file Passo 4 moved aside. Where a move fails, the operator is told where the original
// is instead. False when the original is in use and Passo 5 must be run again.
bool RepairProcedure::putOriginalBack(const std::string& database) {
    if (!state_.movedAside) {
        window_.tell(messages::lastOperationFailed);
        return true;
    }
    const std::string& temp = state_.TempDbPath;
    SystemError error;
    std::unique_ptr<HeldFile> original = HeldFile::hold(temp, HeldFile::Use::MoveOrRemove, &error);
    if (!original && platform::kindOf(error) == ErrorKind::InUse) {
        window_.tell(messages::originalAsideInUse(temp));
        return false;
    }
    std::string failedRestore;
    const bool pathFree = !platform::fileExists(database) && !platform::linkTarget(database)
                              ? true
                              : !underFreeName(
                                    database + ".restauracao-falhou",
                                    [&database](const std::string& name) {
                                        return platform::moveFileNoReplace(database, name);
                                    },
                                    &failedRestore);
    if (!pathFree)
        failedRestore.clear();

    std::vector<std::string> told{messages::lastOperationFailed};
    const auto kept = std::find_if(
        state_.keptCopies.begin(), state_.keptCopies.end(),
        [&database](const auto& copy) { return platform::samePathText(copy.first, database); });
    bool back = false;
    const std::string exactCopy = kept != state_.keptCopies.end() ? kept->second : std::string();
    std::string whyCopyNotBack;
    if (pathFree && !exactCopy.empty()) {
        // A rename, which needs no room on the disk: the very file kept goes back, with the
        // database's own owner and permissions, which the original aside still has.
        std::unique_ptr<HeldFile> copy = HeldFile::hold(exactCopy, HeldFile::Use::Finish, &error);
        if (copy)
            error = copy->moveNoReplace(database);
        if (copy && !error) {
            back = true;
            state_.keptCopies.erase(kept);
            told.push_back(messages::originalBytesBack(database, exactCopy));
            if (original)
                if (const SystemError given = copy->takeOwnerAndPermissionsOf(temp))
                    told.push_back(messages::cannotGiveBackOwnerAndPermissions(reasonText(given)));
            copy->flush();
            std::string mended;
            if (original &&
                !underFreeName(
                    database + ".corrigida",
                    [&original](const std::string& name) { return original->moveNoReplace(name); },
                    &mended))
                told.push_back(messages::mendedKeptAt(mended));
            else if (platform::fileExists(temp))
                told.push_back(messages::mendedKeptAt(temp));
        } else {
            whyCopyNotBack = reasonText(error);
        }
    }
    if (pathFree && !back && original && !original->moveNoReplace(database)) {
        back = true;
        // Not the original when an exact copy of it was kept: the database as the tools left it.
        if (!exactCopy.empty())
            told.push_back(messages::mendedBackCopyKeptAt(database, exactCopy, whyCopyNotBack));
        else if (!failedRestore.empty()) {
            told.push_back(messages::originalPutBack(database, failedRestore));
            failedRestore.clear();
        }
    }
    if (!back && platform::fileExists(temp))
        told.push_back(messages::originalPreservedAt(temp));
    if (!failedRestore.empty())
        told.push_back(messages::failedRestoreKeptAt(failedRestore));
    state_.movedAside = false;
    for (const std::string& text : told)
        window_.tell(text);
    return true;
}

void RepairProcedure::removeMarks() {
    for (const std::string& name : {working_files::successMark, working_files::toolsEndMark}) {
        const std::string mark = inWorkingFolder(name);
        platform::deleteFile(mark);
        if (platform::fileExists(mark) || platform::linkTarget(mark))
            throw ScriptWriteError(messages::cannotRemove(name));
    }
}

void RepairProcedure::writeScript(int step, const std::string& path, const std::string& token) {
    const std::string scriptPath = inWorkingFolder(working_files::script);
    ScriptDetails details;
    details.restorePageSize = state_.restorePageSize;
    details.successToken = token;
    details.helpers = consoles_.helperPrograms();
    if (const SystemError error = platform::writeLines(
            scriptPath, commandScriptLines(step, settings_.user, path, details)))
        throw ScriptWriteError(
            messages::cannotWriteScript(working_files::script, reasonText(error)));
}

// The marks left by an earlier console are removed first: only this console's script may leave
// them.
void RepairProcedure::startConsole(int step, const std::string& path, const std::string& token) {
    removeMarks();

    auto run = std::make_shared<StepRun>();
    run->step = step;
    run->database = path;
    run->token = token;
    const std::optional<FileIdentity> database =
        platform::identityOf(step == 4 ? state_.TempDbPath : path);
    FileSizeBound bound;
    bound.limit = run->sizeLimit = sizeLimitFor(database ? database->size : 0);
    bound.files = {path};
    if (step == 3)
        bound.files.push_back(inWorkingFolder(working_files::backup));

    std::shared_ptr<ConsoleRun> console =
        consoles_.start(inWorkingFolder(working_files::script), workingFolder_, bound);
    if (const std::optional<std::string> failure = console->startFailure())
        throw ConsoleStartError(*failure);
    run->console = console;
    lastRun_ = run;
    state_.lastConsole = console;
    if (step == 3) {
        backupRun_ = run;
        state_.backupConsole = console;
    } else if (step == 4) {
        restoreRun_ = run;
        state_.restoreConsole = console;
    }
    window_.watchConsole(console->endHandle(), workingFolder_);
}
