// The follower program itself on a stand-in tool that reads a file slowly, and on real gbak.
#include "Files.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string follower = CORRIGEX_BIN_DIR "/corrigex-acompanhar";
const std::string standIn = CORRIGEX_TEST_BIN_DIR "/corrigex-stand-in-reader";
// This value goes to the tool as an argument. The tests then check that no output contains it, and
// that the follower's command line does not contain it either.
const std::string password = "s3nh@-SECRETA";

struct Run {
    int status = -1; // the exit status, or -1 when it did not exit
    std::string output;
    int signal = 0; // the signal that ended it
};

// Runs the follower with its output and errors into `output`, as a script's "> FILE 2>&1";
// `whileRunning` is called with its process id once a progress line has been written.
Run runFollower(const std::vector<std::string>& arguments, const std::string& output,
                const std::function<void(pid_t)>& whileRunning = {}) {
    std::vector<std::string> words{follower};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // execv takes non-const char pointers, so they point into the local copy `words`, which must
    // stay alive until the exec.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The child sends both its output and its errors into the file before exec. If exec fails, it
    // exits 126, and the parent reads that back as status 126.
    const pid_t pid = fork();
    if (pid == 0) {
        const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 1);
        ::dup2(file, 2);
        ::execv(argv[0], argv.data());
        ::_exit(126);
    }
    // Polls every 20 ms until the follower has written a progress line, so `whileRunning` sees a
    // process that is still running. Without a callback, this loop and the call below are skipped.
    while (whileRunning && testsupport::readFile(output).find("Andamento: ") == std::string::npos)
        ::usleep(20000);
    if (whileRunning)
        whileRunning(pid);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A process ended by a signal gets status -1 and its signal number. One that exited gets its
    // status and signal 0.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::readFile(output),
            WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// Collects each line that starts with "Andamento: " and ends in '\n'. A last line with no newline
// is left out.
std::vector<std::string> progressLines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        if (output.compare(start, 11, "Andamento: ") == 0)
            lines.push_back(output.substr(start, end - start));
    return lines;
}

// `text` is `before`, a number of seconds, then `after`.
bool withSeconds(const std::string& text, const std::string& before, const std::string& after) {
    // Needs at least one character between the two parts. For example, with before "x " and after
    // " s", "x 12 s" passes, "x  s" fails on its size, and "x a s" fails on the letter.
    if (text.size() <= before.size() + after.size() ||
        text.compare(0, before.size(), before) != 0 ||
        text.compare(text.size() - after.size(), after.size(), after) != 0)
        return false;
    const std::string seconds =
        text.substr(before.size(), text.size() - before.size() - after.size());
    return seconds.find_first_not_of("0123456789") == std::string::npos;
}

Run runOnStandIn(const testsupport::TempFolder& folder, const std::string& end,
                 const std::function<void(pid_t)>& whileRunning = {}) {
    REQUIRE(folder.write("dados.bin", std::string(8 << 20, 'x')));
    const std::string output = folder.filePath("saida.txt");
    return runFollower({"--lidos", folder.filePath("dados.bin"), "--log", folder.filePath("log"),
                        "--", standIn, folder.filePath("dados.bin"), output, end,
                        folder.filePath("log"), password},
                       output, whileRunning);
}

} // namespace

TEST_CASE("progress while the tool reads, its output kept, its status passed on") {
    testsupport::TempFolder folder;
    const Run run = runOnStandIn(folder, "3");
    INFO(run.output);
    CHECK(run.status == 3);
    CHECK(run.output.find("ferramenta: leitura iniciada\n") != std::string::npos);
    CHECK(run.output.find("ferramenta: leitura encerrada\n") != std::string::npos);
    const std::vector<std::string> lines = progressLines(run.output);
    // Only the last two lines are checked, because how many lines come before them depends on
    // timing.
    REQUIRE(lines.size() >= 2);
    // Halfway through the file, the tool waited for a line; then it read the rest.
    CHECK(withSeconds(lines[lines.size() - 2],
                      "Andamento: 50% lido (4,0 de 8,0 MB), tabela PEDIDOS, ", " s"));
    CHECK(withSeconds(lines.back(),
                      "Andamento: arquivo de 8,0 MB lido por inteiro, a ferramenta continua, "
                      "tabela PEDIDOS, ",
                      " s"));
    CHECK(run.output.find("Fim: a ferramenta terminou com o código 3 após ") != std::string::npos);
    CHECK(run.output.find(password) == std::string::npos);
}

TEST_CASE("a tool that succeeds exits 0; its password is not in the follower's command line") {
    testsupport::TempFolder folder;
    std::string commandLine;
    // Reads the follower's /proc cmdline while it runs. The arguments there are separated by NUL
    // bytes, which std::string holds and find searches through.
    const Run run = runOnStandIn(folder, "0", [&commandLine](pid_t pid) {
        commandLine = testsupport::readFile("/proc/" + std::to_string(pid) + "/cmdline");
    });
    CHECK(commandLine.find("--lidos") != std::string::npos);
    CHECK(commandLine.find(standIn) != std::string::npos);
    // The password was in the follower's own argv at start. Even so, it must be absent from its
    // command line by the time a progress line appears.
    CHECK(commandLine.find(password) == std::string::npos);
    INFO(run.output);
    CHECK(run.status == 0);
    CHECK(run.output.find("Fim: a ferramenta terminou com o código 0 após ") != std::string::npos);
}

// As if the script had run the tool itself: the console tells a tool the file size limit
// stopped by its signal.
TEST_CASE("a tool ended by a signal ends the follower by the same signal") {
    testsupport::TempFolder folder;
    const Run run = runOnStandIn(folder, "sinal");
    INFO(run.output);
    CHECK(run.signal == 15);
    CHECK(run.output.find("Fim: a ferramenta foi interrompida pelo sinal 15 após ") !=
          std::string::npos);
    CHECK(run.output.find(password) == std::string::npos);
}

TEST_CASE("a tool that cannot be found or started is told, and is a failure") {
    testsupport::TempFolder folder;
    // Uses a bare tool name that cannot be found. The whole output must then be exactly this one
    // message.
    Run run = runFollower({"--lidos", "x", "--", "nao-existe.exe", password},
                          folder.filePath("saida.txt"));
    CHECK(run.status != 0);
    CHECK(run.output == "Não foi possível encontrar a ferramenta nao-existe.exe.\n");
    // This file exists but is not executable, so the tool can be found but not started.
    REQUIRE(folder.write("nao-executavel", "x"));
    run = runFollower({"--lidos", "x", "--", folder.filePath("nao-executavel"), password},
                      folder.filePath("saida.txt"));
    CHECK(run.status != 0);
    CHECK(run.output.find("Não foi possível iniciar a ferramenta ") == 0);
    CHECK(run.output.find(password) == std::string::npos);
    // A stray word before "--" is refused with the usage text and status 2.
    run = runFollower({"--lidos", "x", password, "--", "gbak"}, folder.filePath("saida.txt"));
    CHECK(run.status == 2);
    CHECK(run.output.find("Uso: corrigex-acompanhar --lidos") != std::string::npos);
    CHECK(run.output.find(password) == std::string::npos);
}

TEST_CASE("what a tool writes, and the size of the file it writes") {
    testsupport::TempFolder folder;
    const std::string written = folder.filePath("gravado.bin");
    // The shell's exec'd head writes 3,000,000 zero bytes to the file named by $0. Since 3000000 /
    // 1048576 ≈ 2,86, both sizes are cut to 2,8 MB.
    const Run run = runFollower({"--gravados", written, "--", "/bin/sh", "-c",
                                 "exec head -c 3000000 /dev/zero > \"$0\"", written},
                                folder.filePath("saida.txt"));
    CHECK(run.status == 0);
    // This matches the whole output, so the end line is all that was printed for so short a run.
    CHECK(withSeconds(run.output, "Fim: a ferramenta terminou com o código 0 após ",
                      " s; 2,8 MB gravados, arquivo com 2,8 MB.\n"));
}

TEST_CASE("real gbak: a backup's status passes through, and a failed one's") {
    testsupport::TempFolder folder;
    // Keeps Firebird's lock files in the temp folder, and passes the user and password through the
    // environment for isql-fb.
    setenv("FIREBIRD_LOCK", folder.filePath("lock").c_str(), 1);
    setenv("ISC_USER", "root", 1);
    setenv("ISC_PASSWORD", password.c_str(), 1);
    const std::string database = folder.filePath("base.fdb");
    REQUIRE(folder.write("cria.sql", "create database '" + database +
                                         "';\ncreate table PEDIDOS (ID integer);\n"
                                         "insert into PEDIDOS values (1);\ncommit;\n"));
    // isql-fb runs through the shell and must succeed in creating the one-row PEDIDOS database.
    REQUIRE(std::system(
                ("isql-fb -q -i '" + folder.filePath("cria.sql") + "' >/dev/null").c_str()) == 0);
    const std::string log = folder.filePath("ARQUIVO.LOG");
    // With -V, gbak writes its per-table lines, and with -Y it writes them to the same log the
    // follower reads.
    Run run = runFollower({"--lidos", database, "--log", log, "--", "gbak.exe", "-G", "-V", "-Y",
                           log, "-B", "-user", "root", "-password", password, database,
                           folder.filePath("Backup.gbk")},
                          folder.filePath("saida.txt"));
    INFO(run.output);
    CHECK(run.status == 0);
    CHECK(folder.exists("Backup.gbk"));
    CHECK(testsupport::readFile(log).find("writing data for table PEDIDOS") != std::string::npos);
    // The output must start with the end line, so no progress line came before it.
    CHECK(run.output.find("Fim: a ferramenta terminou com o código 0 após ") == 0);
    CHECK(run.output.find(password) == std::string::npos);

    // The database given to gbak does not exist, so gbak fails with 1, and the follower must pass
    // that on.
    run = runFollower({"--lidos", database, "--", "gbak.exe", "-B", "-user", "root", "-password",
                       password, folder.filePath("nada.fdb"), folder.filePath("Outro.gbk")},
                      folder.filePath("saida.txt"));
    CHECK(run.status == 1);
    CHECK(run.output.find("Fim: a ferramenta terminou com o código 1 após ") != std::string::npos);
}
