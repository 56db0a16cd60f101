#include "CommandScript.h"

namespace {

struct ScriptOfStep {
    QList<QByteArray> toolLines; // {user} and {database} are filled in
    QByteArray nextStepLine;
};

ScriptOfStep scriptOfStep(int step) {
    const QByteArray credentials = "-user {user} -password %ToolPassword%";
    switch (step) {
    case 1:
        return {{"gfix.exe -L " + credentials + " \"{database}\"",
                 "gfix.exe -commit all " + credentials + " \"{database}\"",
                 "gfix.exe -V -full " + credentials + " \"{database}\""},
                "Echo Execute \"PASSO 2\""};
    case 2:
        return {{"gfix.exe -mend -I " + credentials + " \"{database}\""},
                "Echo Execute \"PASSO 3\" ou execute \"PASSO 1\" novamente"};
    case 3:
        return {{"gbak.exe -G -V -Y ARQUIVO.LOG -B " + credentials + " \"{database}\" Backup.gbk"},
                "Echo Execute \"PASSO 4\""};
    default:
        return {{"gbak.exe -R -V -P 4096 " + credentials + " Backup.gbk \"{database}\""},
                "Echo Execute \"PASSO 5\""};
    }
}

// %% keeps the interpreter from expanding anything inside the path.
QByteArray scriptBytesOfPath(const QString& databasePath) {
    return databasePath.toLocal8Bit().replace('%', "%%");
}

} // namespace

QList<QByteArray> commandScriptLines(int step, const QString& toolUser,
                                     const QString& databasePath) {
    const ScriptOfStep script = scriptOfStep(step);
    const QByteArray stepName = "\"PASSO " + QByteArray::number(step) + '"';

    QList<QByteArray> lines{"@Echo off", "Echo Aguarde... Executanto " + stepName};
    for (QByteArray line : script.toolLines) {
        line.replace("{user}", toolUser.toLatin1());
        line.replace("{database}", scriptBytesOfPath(databasePath));
        lines << line << "if errorlevel 1 goto falha";
    }
    lines << "Echo."
          << "Echo Concluido com sucesso."
          << "Echo." << script.nextStepLine << "pause"
          << "exit /b 0"
          << ":falha"
          << "Echo."
          << "Echo Ocorreu um erro no " + stepName + ". Verifique as mensagens acima."
          << "Echo."
          << "pause"
          << "exit /b 1";
    for (QByteArray& line : lines)
        line += "\r\n";
    return lines;
}

bool canQuoteInScript(const QString& databasePath) {
    for (const QChar c : databasePath) {
        if (c == u'"' || c.unicode() < 0x20)
            return false;
    }
    return true;
}
