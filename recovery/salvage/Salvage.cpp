/*
 * Salvage steps for when gbak has failed, in two forms: restoring a backup into a new database,
 * and backing up a damaged database without ever writing to it. In both forms, gbak first makes a
 * database that holds only the metadata. The page reader then reads the rows, and loadPages puts
 * them into that database, where the declared rules turn rows away into a separate set-aside
 * database. Each run first refuses if any file it would make already exists. WorkFiles owns every
 * temporary and partial file and deletes it at scope end unless the file was kept. Run carries the
 * options, the output stream, the load tally and the set-aside path, and turns them into the
 * closing summary, the optional tab-separated report and the exit status.
 */
#include "Salvage.h"

#include "BackupCheck.h"
#include "DatabaseFileReader.h"
#include "Environment.h"
#include "FileSystem.h"
#include "FirebirdRun.h"
#include "HeaderPage.h"
#include "HeldFile.h"
#include "MendedCopy.h"
#include "PageSource.h"
#include "RowLoader.h"
#include "SqlText.h"
#include "TargetSchema.h"
#include "TransactionCheck.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace salvage {
namespace {

// Printed whenever the command or its arguments cannot be used; every such case returns refused.
const char* const usage =
    "uso:\n"
    "  corrigex-resgate restaurar -user USUARIO [-pagesize N] [-afasta-existente] [-separadas ARQ]"
    " [-relatorio ARQ] <Backup.gbk> <banco>\n"
    "  corrigex-resgate backup -user USUARIO [-separadas ARQ] [-relatorio ARQ] <banco>"
    " <Backup.gbk>\n"
    "  corrigex-resgate conferir <banco> <log do gbak -V>\n"
    "  corrigex-resgate inventario <banco> <relatório>\n"
    "No Windows: CorrigexBase.exe /resgate restaurar|backup ...\n"
    "A senha vem da variável de ambiente ToolPassword.\n";

// Splits on either kind of slash, so "C:\dados\banco.fdb" gives "banco.fdb"; a path without a
// separator comes back whole.
std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The files and the folder this run made, removed at its end unless kept.
class WorkFiles {
public:
    // Nothing is created here; the folder exists only after makeFolder succeeds.
    explicit WorkFiles(std::string folder) : folder_(std::move(folder)) {}
    // Deletes the listed files first, then the folder with everything still in it. The folder goes
    // only when makeFolder created it, so a folder that was already there is never removed;
    // removal errors are ignored.
    ~WorkFiles() {
        for (const std::string& file : files_)
            platform::deleteFile(file);
        if (made_) {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::u8path(folder_), ignored);
        }
    }
    WorkFiles(const WorkFiles&) = delete;
    WorkFiles& operator=(const WorkFiles&) = delete;

    // create_directory yields false for a folder that already exists, so an existing folder counts
    // as a failure and is never taken over.
    bool makeFolder() {
        std::error_code error;
        made_ = std::filesystem::create_directory(std::filesystem::u8path(folder_), error);
        return made_;
    }
    std::string inFolder(const std::string& name) const {
        return platform::pathInFolder(folder_, name);
    }
    // Removed at the end, unless kept first.
    void own(const std::string& file) { files_.push_back(file); }
    // Blanks matching entries instead of erasing them, and matches by exact string, so the path
    // must be spelled as it was given to own.
    void keep(const std::string& file) {
        for (std::string& owned : files_)
            if (owned == file)
                owned.clear();
    }

private:
    std::string folder_;
    std::vector<std::string> files_;
    bool made_ = false;
};

// One run's shared state: load is filled by loadPages and read by finish and writeReport, and
// setAside is fixed when the run starts.
struct Run {
    const Options& options;
    std::ostream& out;
    LoadResult load;
    std::string setAside;

    // Writes no report, since a refusal happens before anything is made.
    int refuse(const std::string& why) {
        out << "Recusado: " << why << "\nNada foi escrito.\n";
        return refused;
    }
    // Echoes the tool's output first, adding a newline when it lacks one, and then records
    // "falhou" in the report.
    int fail(const std::string& why, const std::string& toolOutput = std::string()) {
        if (!toolOutput.empty())
            out << toolOutput << (toolOutput.back() == '\n' ? "" : "\n");
        out << "FALHOU: " << why << "\nNenhum banco foi feito; os arquivos de trabalho foram"
            << " removidos.\n";
        writeReport("falhou");
        return failed;
    }
    // Writes one tab-separated line per table in the order name, read, loaded, set aside, reasons,
    // assumed committed, uncommitted aside. For example, a reason count of 3 plus 2 unreadable
    // records gives "motivo: 3; registros ilegíveis: 2". Generator lines follow, then the
    // set-aside line and the outcome line.
    void writeReport(const std::string& outcome) {
        if (options.report.empty())
            return;
        std::vector<std::string> lines;
        for (const TableTally& t : load.tables) {
            std::string reasons;
            for (const auto& [reason, count] : t.reasons)
                reasons += (reasons.empty() ? "" : "; ") + reason + ": " + std::to_string(count);
            if (t.unreadable)
                reasons += (reasons.empty() ? "" : "; ") + std::string("registros ilegíveis: ") +
                           std::to_string(t.unreadable);
            if (t.unreadablePages)
                reasons += (reasons.empty() ? "" : "; ") +
                           std::string("páginas de dados ilegíveis: ") +
                           std::to_string(t.unreadablePages);
            if (!t.readFailure.empty())
                reasons += (reasons.empty() ? "" : "; ") +
                           std::string("leitura da tabela não terminou: ") + t.readFailure;
            if (t.inexact)
                reasons += (reasons.empty() ? "" : "; ") + std::string("valores não exatos: ") +
                           std::to_string(t.inexact);
            if (t.lost)
                reasons += (reasons.empty() ? "" : "; ") +
                           std::string("recusadas também pelo banco das separadas: ") +
                           std::to_string(t.lost);
            lines.push_back("tabela\t" + t.name + "\t" + std::to_string(t.read) + "\t" +
                            std::to_string(t.loaded) + "\t" + std::to_string(t.setAside) + "\t" +
                            reasons + "\t" + std::to_string(t.assumedCommitted) + "\t" +
                            std::to_string(t.uncommittedAside) + "\n");
        }
        for (const RebuiltGenerator& g : load.rebuiltGenerators)
            lines.push_back("gerador\t" + g.name + "\t" + std::to_string(g.value) + "\t" +
                            g.columns + "\n");
        // The set-aside file is named only when it was made and the run did not fail, because on
        // failure it is still owned and gets removed.
        if (load.setAsideMade && outcome != "falhou")
            lines.push_back("separadas\t" + setAside + "\n");
        lines.push_back("resultado\t" + outcome + "\n");
        if (platform::writeLines(options.report, lines))
            out << "Não foi possível escrever o relatório " << options.report << "\n";
    }
    // Tells what became of the rows; 0 when every row read went in.
    int finish(const std::string& made, const std::string& setAside) {
        // The totals over all tables; unfinished counts the tables whose read stopped before the
        // end.
        std::uint64_t read = 0, loaded = 0, aside = 0, unreadable = 0, lost = 0, inexact = 0,
                      uncommitted = 0, unreadablePages = 0, unfinished = 0;
        out << "\nResultado por tabela (lidas / carregadas / separadas):\n";
        for (const TableTally& t : load.tables) {
            read += t.read;
            loaded += t.loaded;
            aside += t.setAside;
            unreadable += t.unreadable;
            lost += t.lost;
            inexact += t.inexact;
            uncommitted += t.uncommittedAside;
            unreadablePages += t.unreadablePages;
            unfinished += t.readFailure.empty() ? 0 : 1;
            out << "  " << t.name << ": " << t.read << " / " << t.loaded << " / " << t.setAside;
            for (const auto& [reason, count] : t.reasons)
                out << "\n      " << count << " por " << reason;
            if (t.unreadable)
                out << "\n      " << t.unreadable << " registros ilegíveis nas páginas";
            if (t.unreadablePages)
                out << "\n      " << t.unreadablePages
                    << " páginas de dados ilegíveis: as linhas que tinham não puderam ser contadas";
            if (!t.readFailure.empty())
                out << "\n      a leitura da tabela não terminou (" << t.readFailure
                    << "): pode haver mais linhas do que as lidas";
            if (t.assumedCommitted)
                out << "\n      " << t.assumedCommitted
                    << " com o estado da transação perdido (inventário de transações danificado):"
                       " tomada a versão mais nova";
            if (t.uncommittedAside)
                out << "\n      " << t.uncommittedAside
                    << " de transações não confirmadas, guardadas à parte";
            if (t.afterParents)
                out << "\n      " << t.afterParents
                    << " carregadas numa nova passagem, depois das linhas de que dependem";
            if (t.inexact)
                out << "\n      " << t.inexact
                    << " valores não exatos (ARRAY, infinito ou NaN gravados como NULL; hora de"
                       " fuso desconhecido em UTC; blob incompleto com o que foi lido): suas"
                       " linhas ficam só no banco das separadas";
            for (const std::string& note : t.notes)
                out << "\n      " << note;
            out << "\n";
        }
        for (const RebuiltGenerator& g : load.rebuiltGenerators)
            out << "O valor do gerador " << g.name << " se perdeu com sua página; "
                << (g.columns.empty() ? "nenhuma coluna conhecida o usa, e ficou em "
                                      : "foi posto no maior valor de " + g.columns + ": ")
                << g.value << ".\n";
        out << "\nFeito: " << made << "\n"
            << loaded << " de " << read << " linhas lidas foram carregadas.\n";
        if (aside)
            out << aside
                << " linhas recusadas pelas regras do banco ou com valores não exatos foram "
                   "guardadas em "
                << setAside << " (coluna MOTIVO_RESGATE).\n";
        if (uncommitted)
            out << uncommitted
                << " linhas de transações que o inventário de transações dá como não "
                   "confirmadas foram guardadas em "
                << setAside << ", fora das tabelas (coluna MOTIVO_RESGATE).\n";
        if (lost)
            out << lost << " linhas não puderam ser guardadas nem no banco das separadas.\n";
        if (unreadable)
            out << unreadable << " registros não puderam ser lidos.\n";
        if (unreadablePages)
            out << unreadablePages
                << " páginas de dados não puderam ser lidas; as linhas delas não são conhecidas.\n";
        if (unfinished)
            out << unfinished << " tabelas não puderam ser lidas até o fim.\n";
        if (inexact)
            out << inexact << " valores não puderam ser gravados exatamente.\n";
        // Complete means every row read was loaded and nothing was unreadable, inexact or
        // unfinished. For example, 100 read with 98 loaded and 2 set aside is incomplete and
        // returns someRowsSetAside.
        const bool complete = loaded == read && unreadable == 0 && inexact == 0 &&
                              unreadablePages == 0 && unfinished == 0;
        writeReport(complete ? "completo" : "incompleto");
        // Picks which of the three closing lines is printed: all loaded, only some values inexact,
        // or rows missing from the result.
        const bool rowsLost = loaded != read || unreadable || unreadablePages || unfinished;
        out << (complete    ? "Todas as linhas foram carregadas.\n"
                : !rowsLost ? "ATENÇÃO: alguns valores não estão exatamente como no original.\n"
                            : "ATENÇÃO: nem todas as linhas estão no banco feito.\n");
        return complete ? everyRowLoaded : someRowsSetAside;
    }
};

// Any one of the three checks is enough to count a path as taken.
bool taken(const std::string& path) {
    return platform::fileExists(path) || std::filesystem::exists(std::filesystem::u8path(path)) ||
           platform::linkTarget(path);
}

// Follows list order, so the refusal names the first taken path in the list.
std::optional<std::string> firstExisting(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        if (taken(path))
            return path;
    return std::nullopt;
}

// The set-aside file named for the result takes the first free name: an earlier repair's stays.
std::string setAsidePathFor(const Options& options, const std::string& result) {
    // A name given with -separadas is used as given; refusalBeforeStart refuses it later if it is
    // taken.
    if (!options.setAside.empty())
        return options.setAside;
    // For "/d/banco.fdb" the first name is "/d/banco.linhas-separadas.fdb". Dropping its
    // four-character ".fdb" leaves the stem, and the loop then tries ".2.fdb" through ".100.fdb".
    // When all of those are taken, the first name comes back and is refused later.
    const std::string first = defaultSetAsidePath(result);
    const std::string stem = first.substr(0, first.size() - 4);
    for (int number = 2; taken(first) && number <= 100; ++number) {
        const std::string next = stem + '.' + std::to_string(number) + ".fdb";
        if (!taken(next))
            return next;
    }
    return first;
}

// What a failed gbak -R left at the path goes aside under a free name, never over a file, and
// back to the path unless this run made the database there.
struct UnfinishedRestoreAside {
    // path is where gbak left its file; aside is the name that file was moved to, and stays empty
    // when nothing was moved.
    std::string path;
    std::optional<std::string> aside;
    bool replaced = false;
    // Runs on every return of restoreBackup after the move, including refusals and failures, so
    // the unfinished file is put back unless a new database replaced it.
    ~UnfinishedRestoreAside() {
        if (aside && !replaced)
            platform::moveFileNoReplace(*aside, path);
        else if (aside)
            platform::deleteFile(*aside);
    }
};

// Tries ".restauracao-falhou", then ".restauracao-falhou.2" up to ".100". It stops with no result
// at the first error that is not AlreadyExists.
std::optional<std::string> moveAsideWhatIsAt(const std::string& database) {
    for (int number = 1; number <= 100; ++number) {
        const std::string name = database + ".restauracao-falhou" +
                                 (number == 1 ? std::string() : '.' + std::to_string(number));
        const platform::SystemError error = platform::moveFileNoReplace(database, name);
        if (!error)
            return name;
        if (platform::kindOf(error) != platform::ErrorKind::AlreadyExists)
            return std::nullopt;
    }
    return std::nullopt;
}

// The file's data and its folder's entry on the disk, then it takes its final name.
platform::SystemError finishInto(const std::string& from, const std::string& to) {
    // The move does not replace anything, so a file that appeared at the destination in the
    // meantime makes this fail instead of being overwritten.
    platform::SystemError error;
    std::unique_ptr<platform::HeldFile> held =
        platform::HeldFile::hold(from, platform::HeldFile::Use::Finish, &error);
    if (!held)
        return error;
    if ((error = held->flush()))
        return error;
    return held->moveNoReplace(to);
}

// A file the run made that stays: its data and entry on the disk.
void keepOnDisk(const std::string& path, WorkFiles& work) {
    // Flush errors are ignored: the file is kept either way.
    platform::SystemError error;
    if (auto file = platform::HeldFile::hold(path, platform::HeldFile::Use::Finish, &error))
        file->flush();
    work.keep(path);
}

// Before anything is written: none of the files the run makes exists (the report neither), the
// tools are there and so is the work folder. The refusal's status otherwise.
std::optional<int> refusalBeforeStart(Run& run, std::vector<std::string> mustNotExist,
                                      WorkFiles& work, std::optional<FirebirdRun>* tools) {
    // The list is taken by value, so adding the report path leaves the caller's list as it was.
    if (!run.options.report.empty())
        mustNotExist.push_back(run.options.report);
    // The existence checks come before the tool lookup and before the folder is made, so a refusal
    // here leaves nothing created.
    if (const std::optional<std::string> existing = firstExisting(mustNotExist))
        return run.refuse("já existe " + *existing + "; nenhum arquivo é substituído");
    std::string missing;
    *tools = FirebirdRun::find(run.options.user, run.options.password, platform::currentFolder(),
                               &missing);
    if (!*tools)
        return run.refuse("a ferramenta " + missing + " do Firebird não foi encontrada");
    if (!work.makeFolder())
        return run.refuse("a pasta de trabalho " + work.inFolder("") + " não pôde ser criada");
    return std::nullopt;
}

// A copy of the database in which the engine can read the metadata, when what keeps it out
// is one of the structures a copy can be mended in; the header model is the header page of a
// new database the same tools make.
recovery::MendedCopy mendedCopy(const FirebirdRun& tools, const std::string& database,
                                const std::string& copy, WorkFiles& work) {
    // The page size read from the damaged file is used to have isql create a model database of the
    // same size.
    std::string error;
    const std::unique_ptr<recovery::PageSource> source =
        recovery::PageSource::open(database, &error);
    const std::optional<recovery::DatabaseFacts> facts =
        source ? recovery::readDatabaseFacts(*source) : std::nullopt;
    // Returned with only an error when the pages cannot be read at all.
    recovery::MendedCopy none;
    if (!facts) {
        none.error =
            "as páginas do banco não puderam ser lidas" + (error.empty() ? "" : ": " + error);
        return none;
    }
    const std::string model = work.inFolder("modelo.fdb");
    // Owned so that the model is removed at the end of the run.
    work.own(model);
    const platform::ToolRunResult made =
        tools.isqlText("",
                       "CREATE DATABASE " + quotedText(model) + " PAGE_SIZE " +
                           std::to_string(facts->pageSize) + ";\n",
                       work.inFolder("m.sql"));
    // Only a lost header needs the model; the rest can be mended without it.
    recovery::MendedCopy mended = recovery::writeMendedCopy(database, copy, model);
    // The isql output is reported only when nothing could be mended and the model file was not
    // created either.
    if (mended.mends.empty() && !platform::fileExists(model))
        mended.error += (mended.error.empty() ? "" : "; ") +
                        std::string("um banco novo não pôde ser criado: ") + made.output;
    return mended;
}

// The rows the page reader gets of `source`, loaded into `target`, made from the same metadata;
// the run's failure status when they could not be.
std::optional<int> loadPages(Run& run, const FirebirdRun& tools, const std::string& source,
                             const std::string& target, const GeneratorValues& generators,
                             WorkFiles& work, const std::string& unreadable,
                             const std::string& loading) {
    std::string error;
    // The target's tables are read first, so a failure here comes before any page is opened.
    const std::optional<TargetSchema> schema =
        readTargetSchema(tools, target, work.inFolder("s.sql"), &error);
    if (!schema)
        return run.fail("as tabelas do banco novo não puderam ser lidas", error);
    {
        // The reader lives only in this block, so it is released before the load result is
        // checked.
        std::unique_ptr<recovery::DatabaseFileReader> reader =
            recovery::DatabaseFileReader::open(source, &error);
        if (!reader)
            return run.fail(unreadable + error);
        run.out << loading;
        // Owned before loading, so a failed run removes a partial set-aside file; the callers keep
        // it only after they succeed.
        work.own(run.setAside);
        run.load = loadRows(tools, *reader, *schema, generators,
                            {target, run.setAside, work.inFolder("")});
        if (!run.load.through.empty())
            run.out << "  carregadas por: " << run.load.through << "\n";
    }
    if (!run.load.ok())
        return run.fail(run.load.error);
    return std::nullopt;
}

} // namespace

std::string defaultSetAsidePath(const std::string& result) {
    // The extension is cut at the last dot of the file name alone. A name with no dot, or with its
    // only dot first (".fdb"), stays whole: "dir/Backup.gbk" gives
    // "dir/Backup.linhas-separadas.fdb".
    const std::string name = fileName(result);
    const std::size_t dot = name.rfind('.');
    const std::string stem = result.substr(0, result.size() - name.size()) +
                             (dot == 0 || dot == std::string::npos ? name : name.substr(0, dot));
    return stem + ".linhas-separadas.fdb";
}

// gbak restores the metadata alone into a temporary target, then the rows with no indexes and no
// rules into a work file. The page reader then loads that work file's rows into the target, and
// the target is renamed to the database path last.
int restoreBackup(const Options& options, const std::string& backup, const std::string& database,
                  std::ostream& out) {
    Run run{options, out, {}, setAsidePathFor(options, database)};
    // The target sits beside the database, so the final rename stays inside one folder.
    const std::string target = database + ".resgate-tmp";
    const std::string& setAside = run.setAside;
    WorkFiles work(database + ".resgate-trabalho");
    if (!platform::fileExists(backup))
        return run.refuse("o backup " + backup + " não existe");
    // Declared before the checks below, so its destructor puts a moved file back on any early
    // return.
    UnfinishedRestoreAside unfinished{database, std::nullopt};
    // Without -afasta-existente, a file at the database path is refused by refusalBeforeStart
    // instead.
    if (options.moveAsideExisting && taken(database)) {
        if (!(unfinished.aside = moveAsideWhatIsAt(database)))
            return run.refuse("o arquivo em " + database + " não pôde ser afastado");
        out << "O que o gbak deixou em " << database << " foi afastado para " << *unfinished.aside
            << ".\n";
    }
    std::optional<FirebirdRun> tools;
    if (const std::optional<int> refusal =
            refusalBeforeStart(run, {database, target, work.inFolder(""), setAside}, work, &tools))
        return *refusal;

    out << "Restaurando os metadados de " << backup << " ...\n";
    std::vector<std::string> metadata{"-R", "-M"};
    // With no -pagesize, gbak uses the backup's own page size.
    if (options.pageSize)
        metadata.insert(metadata.end(), {"-page", std::to_string(options.pageSize)});
    metadata.insert(metadata.end(), {backup, target});
    // Owned before gbak runs, so a partial target is removed on failure.
    work.own(target);
    platform::ToolRunResult gbak = tools->gbak(metadata);
    if (!gbak.started || gbak.status != 0)
        return run.fail("o gbak não restaurou os metadados do backup", gbak.output);

    out << "Restaurando as linhas sem índices nem regras num arquivo de trabalho ...\n";
    const std::string rows = work.inFolder("linhas.fdb");
    work.own(rows);
    // -I and -N leave out indexes and validity checks, which lets gbak write rows that the real
    // rules would refuse.
    gbak = tools->gbak({"-R", "-I", "-N", backup, rows});
    if (!gbak.started || gbak.status != 0)
        return run.fail("o gbak não restaurou as linhas do backup", gbak.output);

    std::string error;
    const auto generators = readGenerators(*tools, rows, work.inFolder("g.sql"), &error);
    if (!generators)
        return run.fail("os valores dos geradores não puderam ser lidos", error);
    if (const std::optional<int> failure =
            loadPages(run, *tools, rows, target, *generators, work,
                      "as páginas do arquivo de trabalho não puderam ser lidas: ",
                      "Carregando as linhas no banco novo ...\n"))
        return *failure;
    // This fails, leaving the target to be removed, if anything now sits at the database path.
    if (const platform::SystemError moved = finishInto(target, database))
        return run.fail("o banco novo não pôde ser renomeado para " + database + ": " +
                        platform::systemErrorText(moved));
    // After the rename nothing remains at the target path; keep takes it off the delete list.
    work.keep(target);
    if (run.load.setAsideMade)
        keepOnDisk(setAside, work);
    // The unfinished restore is of no use once this one is made.
    unfinished.replaced = true;
    return run.finish(database, setAside);
}

// The metadata goes through gbak -B -M and is restored into a fresh database. When that fails, the
// same is tried on a mended copy. The page rows are loaded into the fresh database, and gbak -B of
// it writes the backup.
int backupDatabase(const Options& options, const std::string& database, const std::string& backup,
                   std::ostream& out) {
    Run run{options, out, {}, setAsidePathFor(options, backup)};
    const std::string& setAside = run.setAside;
    WorkFiles work(backup + ".resgate-trabalho");
    if (!platform::fileExists(database))
        return run.refuse("o banco " + database + " não existe");
    std::optional<FirebirdRun> tools;
    if (const std::optional<int> refusal =
            refusalBeforeStart(run, {backup, work.inFolder(""), setAside}, work, &tools))
        return *refusal;

    out << "Copiando os metadados de " << database << " ...\n";
    const std::string metadata = work.inFolder("metadados.gbk");
    const std::string fresh = work.inFolder("novo.fdb");
    work.own(metadata);
    work.own(fresh);
    // The metadata gbak reads, restored into a new database; the output of what failed.
    const auto metadataInto = [&](const std::string& from) {
        // Clears what an earlier attempt left behind, so the second call on the mended copy starts
        // from no files.
        platform::deleteFile(metadata);
        platform::deleteFile(fresh);
        platform::ToolRunResult gbak = tools->gbak({"-B", "-M", from, metadata});
        // The restore runs only after the metadata backup succeeds; the result returned is from
        // whichever step ran last.
        if (gbak.started && gbak.status == 0)
            gbak = tools->gbak({"-R", metadata, fresh});
        return gbak;
    };
    platform::ToolRunResult gbak = metadataInto(database);
    // What the engine reads of the database: the damaged file, or a mended copy of it. A
    // metadata that does not restore (a table its constraints name is gone from RDB$RELATIONS)
    // is read again from the copy too.
    std::string readable = database;
    if (!gbak.started || gbak.status != 0) {
        out << gbak.output << (gbak.output.empty() || gbak.output.back() == '\n' ? "" : "\n")
            << "O gbak não leu os metadados; procurando o que o impede numa cópia de trabalho"
            << " ...\n";
        // Owned so the mended copy goes with the other work files.
        readable = work.inFolder("copia-consertada.fdb");
        work.own(readable);
        const recovery::MendedCopy mended = mendedCopy(*tools, database, readable, work);
        // With nothing mended, a second attempt would meet the same failure.
        if (mended.mends.empty())
            return run.fail("os metadados do banco não puderam ser lidos (tabelas do sistema"
                            " danificadas?)" +
                            (mended.error.empty() ? std::string() : "; " + mended.error));
        for (const std::string& mend : mended.mends)
            out << "  consertado na cópia: " << mend << "\n";
        gbak = metadataInto(readable);
        if (!gbak.started || gbak.status != 0)
            return run.fail("os metadados não puderam ser lidos nem da cópia consertada",
                            gbak.output);
    }

    std::string error;
    // A backup of metadata alone keeps no generator's value: they are asked of the database.
    std::optional<GeneratorValues> generators =
        readGenerators(*tools, readable, work.inFolder("g.sql"), &error);
    if (!generators) {
        out << "AVISO: os valores dos geradores não puderam ser lidos; ficam os do backup de"
            << " metadados.\n";
        // An empty set of values leaves the generators as the metadata backup restored them.
        generators.emplace();
    }
    if (const std::optional<int> failure =
            loadPages(run, *tools, database, fresh, *generators, work,
                      "as páginas do banco não puderam ser lidas: ",
                      "Carregando as linhas lidas das páginas num banco novo ...\n"))
        return *failure;

    out << "Fazendo " << backup << " do banco novo ...\n";
    // Owned before gbak writes it, so a partial backup is removed on failure; it is kept only
    // after gbak succeeds.
    work.own(backup);
    gbak = tools->gbak({"-B", fresh, backup});
    if (!gbak.started || gbak.status != 0)
        return run.fail("o gbak não fez o backup do banco novo", gbak.output);
    keepOnDisk(backup, work);
    if (run.load.setAsideMade)
        keepOnDisk(setAside, work);
    return run.finish(backup, setAside);
}

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out) {
    // These two commands need exactly three arguments. Any other count falls through to the usage
    // text, because neither word is "restaurar" or "backup".
    if (arguments.size() == 3 && arguments[0] == "conferir")
        return checkBackupAgainstPages(arguments[1], arguments[2], out);
    if (arguments.size() == 3 && arguments[0] == "inventario")
        return checkTransactionsOnPages(arguments[1], arguments[2], out);
    if (arguments.empty() || (arguments[0] != "restaurar" && arguments[0] != "backup")) {
        out << usage;
        return refused;
    }
    Options options;
    std::vector<std::string> files;
    // Options may sit anywhere among the file names. An option that needs a value but has none,
    // and -pagesize or -afasta-existente outside restaurar, end up as unknown options.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == "-user" && hasValue) {
            options.user = arguments[++i];
        } else if (a == "-pagesize" && hasValue && arguments[0] == "restaurar") {
            const std::string& n = arguments[++i];
            // Five digits at most, so stoi cannot overflow; "08192" gives 8192 and is accepted,
            // while anything else becomes -1 and is refused.
            options.pageSize =
                n.size() <= 5 && n.find_first_not_of("0123456789") == n.npos ? std::stoi(n) : -1;
            if (options.pageSize != 4096 && options.pageSize != 8192 && options.pageSize != 16384 &&
                options.pageSize != 32768) {
                out << "Tamanho de página inválido: " << n << "\n" << usage;
                return refused;
            }
        } else if (a == "-afasta-existente" && arguments[0] == "restaurar") {
            options.moveAsideExisting = true;
        } else if (a == "-separadas" && hasValue) {
            options.setAside = arguments[++i];
        } else if (a == "-relatorio" && hasValue) {
            options.report = arguments[++i];
        } else if (!a.empty() && a[0] == '-') {
            out << "Opção desconhecida ou sem valor: " << a << "\n" << usage;
            return refused;
        } else {
            files.push_back(a);
        }
    }
    // Exactly two file names and a user are needed; the order of the files depends on the command.
    if (files.size() != 2 || options.user.empty()) {
        out << usage;
        return refused;
    }
    // An unset variable gives an empty password.
    options.password = platform::environmentVariable("ToolPassword").value_or("");
    return arguments[0] == "restaurar" ? restoreBackup(options, files[0], files[1], out)
                                       : backupDatabase(options, files[0], files[1], out);
}

} // namespace salvage
