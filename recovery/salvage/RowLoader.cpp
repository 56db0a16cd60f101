/*
 * Loads the rows a page reader recovered into a target Firebird database, and keeps the rows the
 * target refuses in a separate set-aside database with the reason. loadRows makes one TablePlan
 * per table in parents-first order and turns the target's triggers off. It then inserts each row
 * through the client library where that attaches, and otherwise through Script files of one-line
 * INSERTs run by isql. Failures isql reports are mapped back to script lines and become Refused
 * rows. Rows refused for a missing parent are retried while a pass makes progress; then generators
 * are set and triggers turned back on. Whatever is still refused goes into the set-aside database,
 * and each TableTally is adjusted at every stage.
 */
#include "RowLoader.h"

#include "FileSystem.h"
#include "FirebirdClient.h"
#include "LostGenerators.h"
#include "SqlText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace salvage {
namespace {

// Both the Script's COMMIT interval and the interval between client library commits.
constexpr int rowsPerCommit = 5000;
// The extra VARCHAR(1000) column every set-aside table gets for the reason text.
const std::string setAsideReasonColumn = "MOTIVO_RESGATE";

// Holds pointers into the schema, the reader and result.tables, so those must outlive every plan
// and every Refused that points at it.
struct TablePlan {
    const TargetTable* target = nullptr;
    const recovery::TableInfo* source = nullptr;
    std::vector<int> fields; // the reader's field of each loaded column
    std::string prefix;      // INSERT INTO ... VALUES (
    // The same column list plus the reason column, without OVERRIDING SYSTEM VALUE.
    std::string setAsidePrefix;
    TableTally* tally = nullptr;
};

// A row the target refused: its values as written in the script, and why.
struct Refused {
    TablePlan* plan = nullptr;
    std::string values; // between the prefix and ");"
    std::string reason;
    bool missingParent = false;
    bool uncommitted = false; // of a transaction the inventory says did not commit
    bool byRule = false;      // a constraint of the table refused it, not a failure elsewhere
};

// Returns the first double-quoted name with its quotes. It runs from the first quote to the next
// quote followed by a space, or else to the last quote. For example, violation of FOREIGN KEY
// constraint "FK_X" on table "T" gives "FK_X". The result is empty with no quote, or with only
// one.
std::string quotedWithin(const std::string& text) {
    const std::size_t open = text.find('"');
    if (open == std::string::npos)
        return std::string();
    const std::size_t close = text.find("\" ", open + 1);
    const std::size_t end = close == std::string::npos ? text.rfind('"') : close;
    return end > open ? text.substr(open, end - open + 1) : std::string();
}

// Only the first line of the message is examined, except for the NULL case, which looks for "null"
// anywhere in it. byRule is cleared only in the last branch, which keeps the first line (or a
// fixed word when it is empty) as the reason.
Refused classify(const std::string& message) {
    Refused refused;
    refused.byRule = true;
    const std::string first = message.substr(0, message.find('\n'));
    if (first.find("FOREIGN KEY") != std::string::npos) {
        refused.missingParent = true;
        refused.reason = "registro pai ausente " + quotedWithin(first);
    } else if (first.find("PRIMARY or UNIQUE KEY") != std::string::npos ||
               first.find("duplicate value") != std::string::npos) {
        refused.reason = "chave duplicada " + quotedWithin(first);
    } else if (first.find("validation error for column") != std::string::npos &&
               message.find("null") != std::string::npos) {
        // The column name lies between "column " (7 characters) and ", value". For example,
        // validation error for column "T"."C", value "*** null ***" gives "T"."C".
        const std::size_t column = first.find("column ");
        const std::size_t value = first.find(", value");
        refused.reason =
            "NULL em coluna NOT NULL " +
            (column != std::string::npos && value != std::string::npos && value > column
                 ? first.substr(column + 7, value - column - 7)
                 : quotedWithin(first));
    } else if (first.find("CHECK") != std::string::npos) {
        refused.reason = "CHECK " + quotedWithin(first);
    } else {
        refused.reason = first.empty() ? "recusada" : first;
        refused.byRule = false;
    }
    return refused;
}

// Quotes each name and joins the names with ", ".
std::string joinedNames(const std::vector<std::string>& names) {
    std::string sql;
    for (const std::string& name : names)
        sql += (sql.empty() ? "" : ", ") + quotedName(name);
    return sql;
}

// The lines with these numbers (from 1), in order.
std::map<std::uint64_t, std::string> linesOf(const std::string& path,
                                             const std::set<std::uint64_t>& numbers) {
    // numbers is a std::set, so the wanted lines ascend and the file is read once, stopping after
    // the last one. A number past the end of the file is absent from the map.
    std::map<std::uint64_t, std::string> lines;
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::string line;
    std::uint64_t number = 0;
    auto wanted = numbers.begin();
    while (wanted != numbers.end() && std::getline(in, line)) {
        if (++number == *wanted) {
            lines[number] = line;
            ++wanted;
        }
    }
    return lines;
}

// A script of statements, one a line, and what each line holds.
class Script {
public:
    // UTF-8 paths: Windows opens them by their wide name.
    explicit Script(const std::string& path)
        : path_(path), out_(std::filesystem::u8path(path), std::ios::binary) {
        add("SET HEADING OFF;", nullptr);
    }
    bool good() const { return bool(out_); }
    // statement must hold no line break, or later lines would no longer match their plans.
    void add(const std::string& statement, TablePlan* plan, bool uncommitted = false) {
        out_ << statement << '\n';
        plans_.push_back(plan);
        uncommitted_.push_back(uncommitted);
    }
    void addRow(TablePlan* plan, const std::string& values) {
        add(plan->prefix + values + ");", plan);
        ++rows_;
        // After every 5000 rows a COMMIT line is added, so one failed batch cannot undo the rows
        // committed before it.
        if (++sinceCommit_ == rowsPerCommit) {
            add("COMMIT;", nullptr);
            sinceCommit_ = 0;
        }
    }
    bool finish() {
        add("COMMIT;", nullptr);
        // Seeing @E in isql's output is the only sign that the script ran to its end.
        add("SELECT '@E' FROM RDB$DATABASE;", nullptr);
        out_.close();
        return !out_.fail();
    }
    const std::string& path() const { return path_; }
    std::uint64_t rows() const { return rows_; }
    // The plan of a row's line; null for other lines.
    TablePlan* planOf(std::uint64_t line) const {
        // Non-null only on row lines; runScript relies on this to tell refused rows from other
        // failed statements.
        return line >= 1 && line <= plans_.size() ? plans_[line - 1] : nullptr;
    }
    bool uncommittedAt(std::uint64_t line) const {
        return line >= 1 && line <= uncommitted_.size() && uncommitted_[line - 1];
    }

private:
    std::string path_;
    std::ofstream out_;
    std::vector<TablePlan*> plans_;
    std::vector<bool> uncommitted_;
    int sinceCommit_ = 0;
    std::uint64_t rows_ = 0;
};

struct ScriptRun {
    bool ran = false; // it attached and reached its end
    std::vector<Refused> refused;
    std::string output;
    std::uint64_t failedOther = 0; // statements other than rows that failed
};

// A failure on a line with no plan only counts toward failedOther. A row's values are read back
// from the script file, so linesOf must run before the file is deleted.
ScriptRun runScript(const FirebirdRun& tools, const std::string& database, Script& script) {
    ScriptRun result;
    const platform::ToolRunResult run = tools.isqlFile(database, script.path());
    result.output = run.output;
    result.ran = !markedLines(run.output, "@E").empty();
    std::map<std::uint64_t, std::string> messages;
    std::set<std::uint64_t> lines;
    for (const StatementFailure& failure : statementFailures(run.output)) {
        if (!script.planOf(failure.line)) {
            ++result.failedOther;
            continue;
        }
        messages[failure.line] = failure.message;
        lines.insert(failure.line);
    }
    for (const auto& [number, text] : linesOf(script.path(), lines)) {
        TablePlan* plan = script.planOf(number);
        // classify reads only the message text; the line's plan and uncommitted flag come from the
        // script.
        Refused refused = classify(messages[number]);
        refused.plan = plan;
        refused.uncommitted = script.uncommittedAt(number);
        // Strips the prefix and the trailing ");" (2 characters). A line shorter than that leaves
        // values empty.
        if (text.size() >= plan->prefix.size() + 2)
            refused.values =
                text.substr(plan->prefix.size(), text.size() - plan->prefix.size() - 2);
        result.refused.push_back(refused);
    }
    // The script is deleted whatever the run's outcome.
    platform::deleteFile(script.path());
    return result;
}

// The script of rows written and run; none, with why in *error, when it could not be written or
// isql did not reach its end.
std::optional<ScriptRun> loadScript(const FirebirdRun& tools, const std::string& database,
                                    Script& script, const std::string& what, std::string* error) {
    // finish adds the final lines and closes the file; a failed write stops the load before isql
    // runs.
    if (!script.finish()) {
        *error = "não foi possível escrever " + script.path();
        return std::nullopt;
    }
    ScriptRun run = runScript(tools, database, script);
    if (!run.ran) {
        *error = "o isql não carregou " + what + ":\n" + run.output;
        return std::nullopt;
    }
    return run;
}

// A table with the target's name, the loaded columns in plan.fields order with their source type
// names, and no constraints, so the set-aside database takes rows the target refused.
std::string setAsideDefinition(const TablePlan& plan) {
    std::string sql = "CREATE TABLE " + quotedName(plan.target->name) + " (";
    for (const int field : plan.fields) {
        const recovery::FieldInfo& info = plan.source->fields[std::size_t(field)];
        sql += quotedName(info.name) + " " + info.typeName + ", ";
    }
    return sql + quotedName(setAsideReasonColumn) + " VARCHAR(1000));";
}

bool triggersTo(const FirebirdRun& tools, const std::string& database,
                const std::vector<std::string>& triggers, const char* state,
                const std::string& workFolder, std::string* error) {
    // With no triggers to change, nothing runs and the call succeeds.
    if (triggers.empty())
        return true;
    std::string sql = "SET HEADING OFF;\n";
    for (const std::string& trigger : triggers)
        sql += "ALTER TRIGGER " + quotedName(trigger) + " " + state + ";\n";
    sql += "COMMIT;\nSELECT '@E' FROM RDB$DATABASE;\n";
    const platform::ToolRunResult run =
        tools.isqlText(database, sql, platform::pathInFolder(workFolder, "gatilhos.sql"));
    // A missing @E or any failed statement fails the call, with isql's output in the error.
    if (markedLines(run.output, "@E").empty() || !statementFailures(run.output).empty()) {
        *error = "os gatilhos não puderam ficar " + std::string(state) + ":\n" + run.output;
        return false;
    }
    return true;
}

// Not in a build for the address sanitizer: the engine's own memory pools are not ours to
// check, and it keeps what it holds to the end of the process.
std::unique_ptr<FirebirdClient::Attachment>
attachClient(const FirebirdRun& tools, const LoadPlaces& places, LoadResult* result) {
#if defined(__SANITIZE_ADDRESS__)
    (void)tools;
    (void)places;
    result->through = "isql";
    return nullptr;
#else
    // Loaded once per process and kept. A failed load leaves it null, so the next call tries
    // again.
    static std::unique_ptr<FirebirdClient> library;
    std::string why;
    if (!library)
        library = FirebirdClient::load(tools.clientLibraries(), &why);
    std::unique_ptr<FirebirdClient::Attachment> attachment =
        library ? library->attach(places.target, tools.user(), tools.password(), &why) : nullptr;
    // Records which path carries the rows, and with isql, why the library did not.
    result->through = attachment ? "biblioteca do Firebird" : "isql (" + why + ")";
    return attachment;
#endif
}

} // namespace

LoadResult loadRows(const FirebirdRun& tools, recovery::DatabaseFileReader& reader,
                    const TargetSchema& schema, const GeneratorValues& generators,
                    const LoadPlaces& places) {
    LoadResult result;
    // The tallies keep this same order.
    const std::vector<std::string> order = parentsFirst(schema);
    result.tables.resize(order.size());
    // Sized once and never resized, so the plan pointers held by Refused rows and Scripts stay
    // valid.
    std::vector<TablePlan> plans(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        TablePlan& plan = plans[i];
        plan.target = &schema.tables.at(order[i]);
        plan.source = reader.table(order[i]);
        plan.tally = &result.tables[i];
        plan.tally->name = order[i];
        // A table the reader lacks keeps a tally with only its name and is skipped from here on.
        if (!plan.source)
            continue;
        std::vector<std::string> names;
        bool always = false;
        for (const TargetColumn& column : plan.target->columns) {
            // Computed columns are never inserted. A target column with no same-named field
            // present in the source is left out of the INSERT.
            if (column.computed)
                continue;
            for (std::size_t f = 0; f < plan.source->fields.size(); ++f) {
                const recovery::FieldInfo& field = plan.source->fields[f];
                if (field.name == column.name && field.descriptor.present()) {
                    plan.fields.push_back(int(f));
                    names.push_back(column.name);
                    // Any loaded column that is identityAlways adds OVERRIDING SYSTEM VALUE, so
                    // the recovered values are kept instead of generated ones.
                    always = always || column.identityAlways;
                }
            }
        }
        const std::string table = quotedName(plan.target->name);
        plan.prefix = "INSERT INTO " + table + " (" + joinedNames(names) + ")" +
                      (always ? " OVERRIDING SYSTEM VALUE" : "") + " VALUES (";
        names.push_back(setAsideReasonColumn);
        plan.setAsidePrefix = "INSERT INTO " + table + " (" + joinedNames(names) + ") VALUES (";
        if (!plan.source->formatKnown)
            plan.tally->notes.push_back("formato dos registros desconhecido");
    }

    // Triggers go off before any row is inserted. If that fails, nothing is loaded.
    if (!triggersTo(tools, places.target, schema.activeTriggers, "INACTIVE", places.workFolder,
                    &result.error))
        return result;

    // Through the client library where it attaches; the rows it cannot carry, and every row
    // where it cannot, through isql. isql runs only once the library has let the database go.
    std::unique_ptr<FirebirdClient::Attachment> client = attachClient(tools, places, &result);
    // One script gathers every table's rows the library cannot carry and runs after the library
    // detaches. Without the library, each table gets its own script, run right after that table's
    // read.
    std::optional<Script> deferred;
    if (client)
        deferred.emplace(platform::pathInFolder(places.workFolder, "linhas-isql.sql"));
    std::uint64_t sinceCommit = 0;
    std::vector<Refused> refused;
    for (TablePlan& plan : plans) {
        if (!plan.source)
            continue;
        std::unique_ptr<FirebirdClient::Insert> insert;
        if (client) {
            std::string placeholders;
            for (std::size_t c = 0; c < plan.fields.size(); ++c)
                placeholders += c ? ", ?" : "?";
            std::string error;
            insert = client->prepare(plan.prefix + placeholders + ")", &error);
            // With no prepared insert, carried stays false and every row of the table goes to
            // isql.
            if (!insert)
                plan.tally->notes.push_back("pelo isql: " + error);
        }
        std::optional<Script> tableScript;
        if (!client)
            tableScript.emplace(platform::pathInFolder(places.workFolder, "linhas.sql"));
        Script& isqlRows = client ? *deferred : *tableScript;
        std::uint64_t refusedByClient = 0;
        std::vector<std::pair<const recovery::FieldValue*, recovery::FieldDescriptor>> bound;
        std::uint64_t withoutLiteral = 0;
        std::uint64_t inexactRows = 0;
        // The row's values as SQL literals, and what could not be written exactly.
        const auto literals = [&](const recovery::Row& row, std::string* rowProblem,
                                  std::uint64_t* inexactValues) {
            std::string values;
            for (std::size_t c = 0; c < plan.fields.size(); ++c) {
                const recovery::FieldInfo& info = plan.source->fields[std::size_t(plan.fields[c])];
                std::string problem;
                const std::optional<std::string> literal =
                    sqlLiteral(row.values[std::size_t(plan.fields[c])], info.descriptor,
                               schema.timeZones, &problem);
                if (!problem.empty()) {
                    *inexactValues += 1;
                    if (rowProblem->empty())
                        *rowProblem = info.name + ": " + problem;
                }
                values += (c ? ", " : "") + literal.value_or("NULL");
            }
            return values;
        };
        // Kept, whole, where the operator can look at them: the inventory may be what lies.
        const auto uncommitted = [&](recovery::Row&& row) {
            std::string problem;
            std::uint64_t inexact = 0;
            Refused r{&plan, literals(row, &problem, &inexact),
                      "transação " + std::to_string(row.origin.transaction) +
                          " não confirmada, pelo inventário de transações",
                      false, true};
            refused.push_back(std::move(r));
        };
        const recovery::TableReport report = reader.readRows(
            *plan.source,
            [&](recovery::Row&& row) {
                std::string rowProblem;
                const std::string values = literals(row, &rowProblem, &withoutLiteral);
                ++plan.tally->read;
                // The application's tables get only rows exactly as they were committed.
                if (!rowProblem.empty()) {
                    refused.push_back({&plan, values, "valor não exato (" + rowProblem + ")"});
                    ++inexactRows;
                    return;
                }
                bound.clear();
                // The check stops at the first value the library cannot bind, and the whole row
                // then goes to isql.
                bool carried = insert != nullptr;
                for (std::size_t c = 0; c < plan.fields.size() && carried; ++c) {
                    const std::size_t field = std::size_t(plan.fields[c]);
                    carried = FirebirdClient::Insert::carries(row.values[field]);
                    bound.emplace_back(&row.values[field], plan.source->fields[field].descriptor);
                }
                if (!carried) {
                    isqlRows.addRow(&plan, values);
                    return;
                }
                // execute gives a message only when the row was refused.
                if (const std::optional<std::string> message = insert->execute(bound)) {
                    Refused r = classify(*message);
                    // What no rule of the table explains is the library's to answer for:
                    // isql tries the row again.
                    if (!r.byRule) {
                        isqlRows.addRow(&plan, values);
                        return;
                    }
                    r.plan = &plan;
                    r.values = values;
                    refused.push_back(std::move(r));
                    ++refusedByClient;
                }
                // Counts only rows handed to the library. Once a commit has failed, no further
                // commit is tried; the error ends the load after this table's read.
                if (++sinceCommit == rowsPerCommit && result.error.empty()) {
                    sinceCommit = 0;
                    client->commit(&result.error);
                }
            },
            uncommitted);
        plan.tally->unreadable = report.lost();
        plan.tally->unreadablePages = report.unreadablePages;
        if (report.failed)
            plan.tally->readFailure = report.failure;
        plan.tally->assumedCommitted = report.rowsWithAssumedState;
        for (const std::string& problem : report.problems)
            plan.tally->notes.push_back(problem);
        plan.tally->inexact = withoutLiteral;
        if (!result.error.empty()) {
            result.error = "a biblioteca do Firebird não confirmou as linhas: " + result.error;
            return result;
        }
        // Rows sent to isql count as loaded until isql refuses them. For example, 100 read, 2
        // inexact and 3 refused by the library gives 95; one later isql refusal gives 94.
        plan.tally->loaded = plan.tally->read - inexactRows - refusedByClient;
        if (client)
            continue;
        std::optional<ScriptRun> run =
            loadScript(tools, places.target, *tableScript, plan.target->name, &result.error);
        if (!run)
            return result;
        plan.tally->loaded -= run->refused.size();
        for (Refused& r : run->refused)
            refused.push_back(std::move(r));
    }
    if (client) {
        // Rows still uncommitted through the library are committed before the attachment is
        // released.
        if (!client->commit(&result.error)) {
            result.error = "a biblioteca do Firebird não confirmou as linhas: " + result.error;
            return result;
        }
        client.reset();
        // No isql run when every row went through the library.
        if (deferred->rows() > 0) {
            std::optional<ScriptRun> run =
                loadScript(tools, places.target, *deferred, "as linhas", &result.error);
            if (!run)
                return result;
            for (Refused& r : run->refused) {
                --r.plan->tally->loaded;
                refused.push_back(std::move(r));
            }
        } else {
            // The empty script is closed first, then its file is removed.
            const std::string path = deferred->path();
            deferred.reset(); // closed before it goes
            platform::deleteFile(path);
        }
    }

    // A child refused for its parent may go in once a row of a later pass is there.
    for (;;) {
        // Each pass takes out the rows refused for a missing parent and sends them again. It
        // counts them all as loaded and afterParents, then takes back those refused again.
        std::vector<Refused> retry, final;
        for (Refused& r : refused)
            (r.missingParent ? retry : final).push_back(std::move(r));
        refused = std::move(final);
        if (retry.empty())
            break;
        Script script(platform::pathInFolder(places.workFolder, "repeticao.sql"));
        for (const Refused& r : retry)
            script.addRow(r.plan, r.values);
        std::optional<ScriptRun> repeated =
            loadScript(tools, places.target, script, "as linhas repetidas", &result.error);
        if (!repeated)
            return result;
        ScriptRun& run = *repeated;
        for (const Refused& r : retry) {
            ++r.plan->tally->loaded;
            ++r.plan->tally->afterParents;
        }
        for (const Refused& r : run.refused) {
            --r.plan->tally->loaded;
            --r.plan->tally->afterParents;
        }
        // When no retried row went in, the refused ones lose missingParent, so the next pass finds
        // nothing to retry and the loop ends. For example, 10 retried and 10 refused ends it.
        const bool progress = run.refused.size() < retry.size();
        for (Refused& r : run.refused) {
            r.missingParent = r.missingParent && progress;
            refused.push_back(std::move(r));
        }
    }

    // Generator values, then the triggers as they were. GEN_ID by the difference sets the value
    // alike on every version: SET GENERATOR on an identity's is a restart on Firebird 4.
    const bool anyLost = std::any_of(generators.begin(), generators.end(),
                                     [](const GeneratorValue& g) { return !g.value; });
    const std::vector<GeneratorFeed> feeds =
        anyLost ? readGeneratorFeeds(tools, places.target,
                                     platform::pathInFolder(places.workFolder, "gatilhos.sql"))
                : std::vector<GeneratorFeed>();
    std::string finish = "SET HEADING OFF;\n";
    if (!generators.empty()) {
        // SET TERM lets the semicolons inside the block pass through to the engine.
        finish += "SET TERM ^;\nEXECUTE BLOCK AS DECLARE V BIGINT; BEGIN\n";
        for (const auto& [name, value] : generators)
            finish += value ? "V = GEN_ID(" + quotedName(name) + ", " + std::to_string(*value) +
                                  " - GEN_ID(" + quotedName(name) + ", 0));\n"
                            : settingFromColumns(name, feeds);
        finish += "END^\nSET TERM ;^\n";
    }
    finish += "COMMIT;\n";
    // After the commit, each rebuilt generator's value is read back for the report.
    for (const auto& [name, value] : generators)
        if (!value)
            finish += "SELECT '@V' || ASCII_CHAR(9) || " + quotedText(name) +
                      " || ASCII_CHAR(9) || GEN_ID(" + quotedName(name) +
                      ", 0) FROM RDB$DATABASE;\n";
    finish += "SELECT '@E' FROM RDB$DATABASE;\n";
    const platform::ToolRunResult set = tools.isqlText(
        places.target, finish, platform::pathInFolder(places.workFolder, "geradores.sql"));
    if (markedLines(set.output, "@E").empty() || !statementFailures(set.output).empty()) {
        result.error = "os geradores não puderam ser acertados:\n" + set.output;
        return result;
    }
    // Fields are the generator's name and its value; columnsFedBy is empty when none of its
    // columns was known.
    for (const auto& fields : markedLines(set.output, "@V"))
        if (fields.size() >= 2)
            result.rebuiltGenerators.push_back(
                {fields[0], std::stoll(fields[1]), columnsFedBy(fields[0], feeds)});
    // Triggers go back on only after the generators are set.
    if (!triggersTo(tools, places.target, schema.activeTriggers, "ACTIVE", places.workFolder,
                    &result.error))
        return result;

    // With nothing refused, no set-aside database is made.
    if (refused.empty())
        return result;
    // An existing file is never overwritten.
    if (platform::fileExists(places.setAside)) {
        result.error = "já existe " + places.setAside;
        return result;
    }
    Script script(platform::pathInFolder(places.workFolder, "separadas.sql"));
    // isql is started with no database (see runScript below), so this statement creates the
    // database and connects to it. It has character set NONE, like the connection the rows were
    // written through.
    script.add("CREATE DATABASE " + quotedText(places.setAside) + " PAGE_SIZE " +
                   std::to_string(places.setAsidePageSize) + " DEFAULT CHARACTER SET NONE;",
               nullptr);
    // One definition for each table with a refused row, all before the first insert.
    std::set<TablePlan*> defined;
    for (const Refused& r : refused)
        if (defined.insert(r.plan).second)
            script.add(setAsideDefinition(*r.plan), nullptr);
    script.add("COMMIT;", nullptr);
    for (const Refused& r : refused) {
        // The uncommitted flag goes with the line, so a row the set-aside database refuses is
        // still counted under the right tally.
        script.add(r.plan->setAsidePrefix + r.values + ", " + quotedText(r.reason) + ");", r.plan,
                   r.uncommitted);
        // Reasons are tallied only for rows of committed transactions, and before the run.
        if (!r.uncommitted)
            ++r.plan->tally->reasons[r.reason];
    }
    if (!script.finish()) {
        result.error = "não foi possível escrever " + script.path();
        return result;
    }
    // The empty string passed as the database makes isql start unattached, so the CREATE DATABASE
    // line can make the file.
    ScriptRun run = runScript(tools, std::string(), script);
    // Set even when the run fails, so the caller knows whether a file was left.
    result.setAsideMade = platform::fileExists(places.setAside);
    // Any failed statement other than a row, such as the create, a table or a commit, fails the
    // whole set-aside step.
    if (!run.ran || run.failedOther) {
        result.error = "o banco das linhas separadas não pôde ser feito:\n" + run.output;
        return result;
    }
    // Every refused row is first counted as set aside. Those the set-aside database refused then
    // move to lost, or for uncommitted rows, are simply dropped.
    for (const Refused& r : refused)
        ++(r.uncommitted ? r.plan->tally->uncommittedAside : r.plan->tally->setAside);
    for (const Refused& r : run.refused) {
        if (r.uncommitted) {
            --r.plan->tally->uncommittedAside;
            continue;
        }
        --r.plan->tally->setAside;
        ++r.plan->tally->lost;
    }
    return result;
}

} // namespace salvage
