/*
 * Interprets a small cmd-style batch language. run splits the script into lines and loops over
 * current_. For each line, execute picks the command by its first word and returns a Flow: go on,
 * jump to jumpTarget_, or end with status_. Variables are expanded per word after splitting, from
 * the script's own variables first, then the environment. errorLevel_ carries each command's
 * result into if errorlevel, %ERRORLEVEL% and the final status. stopRequested_ is checked between
 * lines and inside long reads.
 */
#include "ScriptInterpreter.h"

#include "CommandLine.h"
#include "ConsoleContract.h"
#include "FileSystem.h"
#include "ProgramLookup.h"
#include "ToolProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStringDecoder>

#include <utility>

namespace console {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray trimLeft(const QByteArray& text) {
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return text.mid(i);
}

bool sameWord(const QByteArray& a, const char* b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The statement is the command `word`, followed by a blank or nothing.
bool isStatementOf(const QByteArray& statement, const char* word) {
    // "set" matches "SET x=1" and a bare "set", but not "setx".
    const qsizetype size = qstrlen(word);
    return statement.size() >= size && sameWord(statement.left(size), word) &&
           (statement.size() == size || isBlank(statement[size]));
}

bool isEchoStatement(const QByteArray& statement) {
    // Besides a blank, a dot or colon may follow echo directly, as in "echo." for an empty line;
    // "echoes" is not echo.
    if (statement.size() < 4 || !sameWord(statement.left(4), "echo"))
        return false;
    return statement.size() == 4 || QByteArray(" \t.:").contains(statement[4]);
}

// The name a label line defines: what follows the colon, up to a blank.
QByteArray labelName(const QByteArray& line) {
    // For the line ":loop rest" the name is "loop".
    const QByteArray rest = line.mid(1);
    qsizetype end = 0;
    while (end < rest.size() && !isBlank(rest[end]))
        ++end;
    return rest.left(end);
}

// Where c stands outside double quotes, or -1.
qsizetype unquotedIndexOf(const QByteArray& text, char c) {
    // In a">"b>c the quoted > is passed over and 5 is returned.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == c && !quoted)
            return i;
    }
    return -1;
}

QString echoState(bool on) {
    return on ? QStringLiteral("ECHO está ativado.") : QStringLiteral("ECHO está desativado.");
}

} // namespace

ScriptInterpreter::ScriptInterpreter(Output output, Pause pause)
    : output_(std::move(output)), pause_(std::move(pause)) {}

QString ScriptInterpreter::pausePrompt() {
    return QString::fromStdString(console_contract::pausePrompt);
}

int ScriptInterpreter::run(const QByteArray& script) {
    // The lines are kept in lines_ so goto can search them; the state below is reset each run.
    lines_ = script.split('\n');
    for (QByteArray& line : lines_) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    current_ = 0;
    errorLevel_ = 0;
    variables_.clear();
    echoOn_ = true;
    while (current_ < lines_.size()) {
        if (stopRequested_)
            return stoppedStatus();
        // current_ moves on before execute, so a goto's search starts at the next line, and a Jump
        // overrides it.
        QByteArray line = trimLeft(lines_[current_++]);
        // Label lines never run.
        if (line.isEmpty() || line.startsWith(':'))
            continue;
        bool echoLine = echoOn_;
        // Any number of leading @ hide the echo of this line only, not of later ones.
        while (line.startsWith('@')) {
            echoLine = false;
            line = trimLeft(line.mid(1));
        }
        if (line.isEmpty())
            continue;
        if (echoLine)
            printLine(QFile::decodeName(platform::currentFolder().c_str()) + QLatin1Char('>') +
                      QString::fromLocal8Bit(line.trimmed()));
        const Flow flow = execute(line);
        if (flow == Flow::End)
            return status_;
        if (flow == Flow::Jump)
            current_ = jumpTarget_;
    }
    // A stop gives stoppedStatus; otherwise the last command's error level is the result.
    return stopRequested_ ? stoppedStatus() : errorLevel_;
}

ScriptInterpreter::Flow ScriptInterpreter::execute(const QByteArray& statement) {
    // echo and set are recognized before splitting, so quotes and blanks in their text are kept as
    // written.
    if (isEchoStatement(statement))
        return echo(statement);
    if (isStatementOf(statement, "set"))
        return setVariable(trimLeft(statement.mid(3)));
    const QList<Word> words = splitWords(statement);
    if (words.isEmpty())
        return Flow::Next;
    const QByteArray& first = words.first().text;
    // if gets the raw statement, because it splits it again and runs its tail as a fresh
    // statement.
    if (sameWord(first, "if"))
        return ifStatement(statement);
    QList<QByteArray> expanded;
    QByteArray outputFile;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const Word& word = words[i];
        // "> name" sends a program's output to a file; "2>&1" its errors with it, as ours are.
        if (!word.quoted && word.text == ">" && i + 1 < words.size()) {
            outputFile = expand(words[++i].text);
            continue;
        }
        if (!word.quoted && word.text == "2>&1")
            continue;
        expanded.append(expand(word.text));
    }
    // Built-ins are matched on the first word as written, before expansion; expanded.value(1) is
    // empty when no operand was given.
    if (sameWord(first, "pause"))
        return pause();
    if (sameWord(first, "goto"))
        return jumpTo(expanded.value(1));
    if (sameWord(first, "exit"))
        return exitScript(expanded);
    if (sameWord(first, "type"))
        return typeFile(expanded.value(1));
    if (sameWord(first, "del"))
        return deleteFile(expanded.value(1));
    return runProgram(expanded, outputFile);
}

ScriptInterpreter::Flow ScriptInterpreter::echo(const QByteArray& statement) {
    // "echo on" and "echo off" set echoOn_; otherwise the first character after echo is dropped
    // and the rest printed, so "echo." prints an empty line.
    const QByteArray rest = statement.mid(4);
    if (rest.isEmpty()) {
        printLine(echoState(echoOn_));
        return Flow::Next;
    }
    const QByteArray text = rest.mid(1);
    if (isBlank(rest[0])) {
        const QByteArray word = text.trimmed();
        if (sameWord(word, "on") || sameWord(word, "off")) {
            echoOn_ = sameWord(word, "on");
            return Flow::Next;
        }
        if (word.isEmpty()) {
            printLine(echoState(echoOn_));
            return Flow::Next;
        }
    }
    // Only an unquoted > redirects; the text before it is expanded here, and the target is
    // expanded in echoIntoFile.
    const qsizetype redirect = unquotedIndexOf(text, '>');
    if (redirect < 0) {
        printLine(QString::fromLocal8Bit(expand(text)));
        return Flow::Next;
    }
    return echoIntoFile(expand(text.left(redirect)), text.mid(redirect + 1));
}

// "Echo text> name" and "Echo text>> name", as cmd writes them: the text as one line.
ScriptInterpreter::Flow ScriptInterpreter::echoIntoFile(const QByteArray& text,
                                                        const QByteArray& target) {
    // ">>" leaves a target that starts with '>', so the file is appended to; "echo ok > log"
    // writes "ok " with its blank, then CRLF.
    const bool append = target.startsWith('>');
    const QList<Word> words = splitWords(append ? target.mid(1) : target);
    QFile file(words.isEmpty() ? QString() : QFile::decodeName(expand(words.first().text)));
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
    // A short write or failed flush counts as failure too; it sets errorLevel_ to 1 but the script
    // goes on.
    if (words.isEmpty() || !file.open(mode) || file.write(text + "\r\n") != text.size() + 2 ||
        !file.flush()) {
        printLine(QStringLiteral("O sistema não pode gravar no arquivo especificado."));
        errorLevel_ = 1;
        return Flow::Next;
    }
    return Flow::Next;
}

ScriptInterpreter::Flow ScriptInterpreter::ifStatement(const QByteArray& statement) {
    const QList<Word> words = splitWords(statement);
    // The forms are if [not] errorlevel N cmd, if [not] exist name cmd and if [not] "a"=="b" cmd;
    // at is the keyword after an optional not, and at + 3 words leave room for a command.
    const bool negated = words.size() >= 2 && sameWord(words[1].text, "not");
    const qsizetype at = negated ? 2 : 1;
    if (words.size() >= at + 3 && sameWord(words[at].text, "errorlevel")) {
        bool ok = false;
        const int level = expand(words[at + 1].text).toInt(&ok);
        // With errorLevel_ 2, "if errorlevel 1" and "if not errorlevel 3" both run their command.
        // A non-numeric N falls through and ends as a syntax error.
        if (ok)
            return (errorLevel_ >= level) != negated
                       ? execute(trimLeft(statement.mid(words[at + 1].end)))
                       : Flow::Next;
    }
    if (words.size() >= at + 3 && sameWord(words[at].text, "exist")) {
        const bool there = QFileInfo::exists(QFile::decodeName(expand(words[at + 1].text)));
        return there != negated ? execute(trimLeft(statement.mid(words[at + 1].end))) : Flow::Next;
    }
    // if [not] "text"=="text" command: both sides quoted, compared byte for byte.
    const QByteArray condition = trimLeft(statement.mid(words.value(at - 1).end));
    // For "%A%"=="x" echo y: leftEnd is 4, the right quotes are at 7 and 9, and the command is
    // "echo y". Expansion comes after the quotes are found, so a value containing quotes cannot
    // move them.
    const qsizetype leftEnd = condition.indexOf('"', 1);
    const qsizetype rightStart = leftEnd + 3;
    const qsizetype rightEnd = condition.indexOf('"', rightStart + 1);
    if (condition.startsWith('"') && leftEnd > 0 && condition.mid(leftEnd + 1, 3) == "==\"" &&
        rightEnd > 0) {
        const QByteArray left = expand(condition.mid(1, leftEnd - 1));
        const QByteArray right = expand(condition.mid(rightStart + 1, rightEnd - rightStart - 1));
        const QByteArray command = trimLeft(condition.mid(rightEnd + 1));
        if (!command.isEmpty())
            return (left == right) != negated ? execute(command) : Flow::Next;
    }
    // A condition misread could take the wrong branch, so the script goes no further.
    printLine(QStringLiteral("A sintaxe do comando está incorreta."));
    errorLevel_ = 1;
    status_ = 1;
    return Flow::End;
}

// "set NAME=text", and "set /p NAME=<file", which takes the file's first line; a file that
// cannot be read, or holds nothing, leaves the variable as it was, as cmd does.
ScriptInterpreter::Flow ScriptInterpreter::setVariable(const QByteArray& assignment) {
    // In "set /p V=<first.txt" the name is V; a plain "set A=%B%x" expands now, so a later change
    // to B leaves A as it is.
    const bool fromFile = isStatementOf(assignment, "/p");
    const QByteArray text = fromFile ? trimLeft(assignment.mid(2)) : assignment;
    const qsizetype equals = text.indexOf('=');
    // No '=' or an empty name is a syntax error that sets errorLevel_ 1 but lets the script go on.
    if (equals <= 0) {
        printLine(QStringLiteral("A sintaxe do comando está incorreta."));
        errorLevel_ = 1;
        return Flow::Next;
    }
    // Names are stored in upper case, so variable() finds them whatever the case.
    const QByteArray name = text.left(equals).toUpper();
    const QByteArray value = text.mid(equals + 1);
    if (!fromFile) {
        // An empty value is stored, not removed, so it still hides an environment variable of the
        // same name.
        variables_[name] = expand(value);
        return Flow::Next;
    }
    const qsizetype redirect = unquotedIndexOf(value, '<');
    const QList<Word> source = splitWords(redirect < 0 ? QByteArray() : value.mid(redirect + 1));
    QFile file(source.isEmpty() ? QString() : QFile::decodeName(expand(source.first().text)));
    if (source.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        printLine(QStringLiteral("O sistema não pode encontrar o arquivo especificado."));
        errorLevel_ = 1;
        return Flow::Next;
    }
    // At most 64 KiB of the first line are read, then trailing CR and LF are cut; an empty result
    // leaves the variable unchanged.
    QByteArray line = file.readLine(1 << 16);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        errorLevel_ = 1;
        return Flow::Next;
    }
    variables_[name] = line;
    return Flow::Next;
}

ScriptInterpreter::Flow ScriptInterpreter::jumpTo(const QByteArray& label) {
    // The leading colon is optional; "goto :eof" ends the script with the current error level.
    const QByteArray name = label.startsWith(':') ? label.mid(1) : label;
    if (sameWord(name, "eof")) {
        status_ = errorLevel_;
        return Flow::End;
    }
    // Like cmd, the search goes on from here and wraps around to the top.
    for (qsizetype step = 0; !name.isEmpty() && step < lines_.size(); ++step) {
        // With 10 lines and current_ 8, the search visits 8, 9, then 0 to 7; the first match wins,
        // and execution resumes on the line after the label.
        const qsizetype index = (current_ + step) % lines_.size();
        const QByteArray line = trimLeft(lines_[index]);
        if (line.startsWith(':') && labelName(line).compare(name, Qt::CaseInsensitive) == 0) {
            jumpTarget_ = index + 1;
            return Flow::Jump;
        }
    }
    // A missing label ends the script with status 1.
    printLine(QStringLiteral("O sistema não pode encontrar o rótulo de lote especificado - ") +
              QString::fromLocal8Bit(name));
    errorLevel_ = 1;
    status_ = 1;
    return Flow::End;
}

ScriptInterpreter::Flow ScriptInterpreter::exitScript(const QList<QByteArray>& words) {
    // "exit" keeps errorLevel_, "exit /b 3" gives 3, and a word that is not a number gives 0
    // through toInt; the words are already expanded.
    qsizetype index = 1;
    if (index < words.size() && sameWord(words[index], "/b"))
        ++index;
    if (index < words.size())
        status_ = words[index].toInt();
    else
        status_ = errorLevel_;
    return Flow::End;
}

// Shows the file as it is, as cmd's type does; a tool's log is in the system's encoding.
ScriptInterpreter::Flow ScriptInterpreter::typeFile(const QByteArray& name) {
    // The file is read in 64 KiB pieces through a stateful decoder and stops early on a stop
    // request; success resets errorLevel_ to 0.
    QFile file(QFile::decodeName(name));
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        printLine(QStringLiteral("O sistema não pode encontrar o arquivo especificado."));
        errorLevel_ = 1;
        return Flow::Next;
    }
    QStringDecoder decoder(QStringDecoder::System);
    while (!stopRequested_) {
        const QByteArray chunk = file.read(1 << 16);
        if (chunk.isEmpty())
            break;
        print(decoder(chunk));
    }
    errorLevel_ = 0;
    return Flow::Next;
}

// As cmd's del of one file: a file that is not there is said, and the error level stays.
ScriptInterpreter::Flow ScriptInterpreter::deleteFile(const QByteArray& name) {
    // Failure here is only printed: errorLevel_ never changes.
    const QString path = QFile::decodeName(name);
    if (name.isEmpty() || !QFileInfo(path).isFile())
        printLine(QStringLiteral("Não foi possível encontrar %1").arg(path));
    else if (!QFile::remove(path))
        printLine(QStringLiteral("Acesso negado - %1").arg(path));
    return Flow::Next;
}

ScriptInterpreter::Flow ScriptInterpreter::pause() {
    print(pausePrompt());
    // pause_ returns false when the window closes, which ends the script with the current error
    // level.
    if (!pause_()) {
        status_ = errorLevel_;
        return Flow::End;
    }
    print(QStringLiteral("\n"));
    return Flow::Next;
}

ScriptInterpreter::Flow ScriptInterpreter::runProgram(const QList<QByteArray>& words,
                                                      const QByteArray& outputFile) {
    // The output file is truncated before the program is looked up, so "> log" empties log even
    // when the program is not found.
    QFile output(QFile::decodeName(outputFile));
    if (!outputFile.isEmpty() &&
        !output.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        printLine(QStringLiteral("O sistema não pode gravar no arquivo especificado."));
        errorLevel_ = 1;
        return Flow::Next;
    }
    const QString shownName = QString::fromLocal8Bit(words.first());
    // The search places are read afresh for each program, so they follow the current folder at
    // that moment.
    const QString program =
        findProgram(QFile::decodeName(words.first()), searchPlacesFromEnvironment());
    if (program.isEmpty()) {
        printLine(QLatin1Char('\'') + shownName +
                  QStringLiteral("' não é reconhecido como um comando interno ou externo, um "
                                 "programa operável ou um arquivo em lotes."));
        // 9009 marks both an unknown program and one that could not be started.
        errorLevel_ = 9009;
        return Flow::Next;
    }
    platform::ToolProcess tool;
    std::vector<std::string> arguments;
    for (qsizetype i = 1; i < words.size(); ++i)
        arguments.push_back(words[i].toStdString());
    // Arguments go to the process as separate strings with no shell, so an expanded value stays
    // one argument.
    const int error = tool.start(QFile::encodeName(program).toStdString(), arguments);
    if (error != 0) {
        printLine(QStringLiteral("Não foi possível executar '%1': %2")
                      .arg(shownName,
                           QString::fromLocal8Bit(platform::systemErrorText({error}).c_str())));
        errorLevel_ = 9009;
        return Flow::Next;
    }
    // Stateful, so a character split across two reads still comes out whole.
    QStringDecoder decoder(QStringDecoder::System);
    // An empty chunk just loops again, so stopRequested_ is checked on every pass; after
    // terminate, wait still collects the tool's status.
    while (!tool.atEnd()) {
        if (stopRequested_) {
            tool.terminate();
            break;
        }
        const std::string chunk = tool.readAvailable(50);
        if (chunk.empty())
            continue;
        // With a redirect, the raw bytes go to the file undecoded and nothing is shown.
        if (output.isOpen())
            output.write(chunk.data(), static_cast<qint64>(chunk.size()));
        else
            print(decoder(QByteArrayView(chunk.data(), static_cast<qsizetype>(chunk.size()))));
    }
    errorLevel_ = tool.wait();
    if (tool.passedFileSizeLimit()) {
        // The limit is shown in MiB by shifting right 20 bits: 2147483648 bytes shows as 2048.
        const std::uint64_t limit = platform::ToolProcess::fileSizeLimit().value_or(0);
        printLine(QStringLiteral("A ferramenta foi interrompida: ela fez um arquivo passar de %1 "
                                 "MB, muito além do que este passo precisa.")
                      .arg(limit >> 20));
    }
    return Flow::Next;
}

QByteArray ScriptInterpreter::variable(const QByteArray& name) const {
    // A name containing '=' never matches anything and expands to nothing.
    if (name.contains('='))
        return {};
    // What the script set comes first; set to nothing, it is gone.
    if (const auto set = variables_.constFind(name.toUpper()); set != variables_.constEnd())
        return *set;
    // An exact-case environment name is tried first, then a case-insensitive scan, so "path" finds
    // PATH.
    if (qEnvironmentVariableIsSet(name.constData()))
        return qgetenv(name.constData());
    // cmd's variable names ignore case.
    const QString wanted = QString::fromLocal8Bit(name);
    const QStringList names = QProcessEnvironment::systemEnvironment().keys();
    for (const QString& candidate : names) {
        if (candidate.compare(wanted, Qt::CaseInsensitive) == 0)
            return qgetenv(candidate.toLocal8Bit().constData());
    }
    // ERRORLEVEL comes last, so a script variable or environment variable of that name takes its
    // place.
    if (sameWord(name, "errorlevel"))
        return QByteArray::number(errorLevel_);
    return {};
}

QByteArray ScriptInterpreter::expand(const QByteArray& word) const {
    // The lookup reads variables_ at expansion time, so each word sees the latest set.
    return expandVariables(word, [this](const QByteArray& name) { return variable(name); });
}

} // namespace console
