#include "ConsoleLauncher.h"
#include "FileSystem.h"
#include "MessageBoxes.h"
#include "ProgramStart.h"
#include "QtText.h"
#include "TForm1.h"
#include "ToolSettings.h"
#include "Translations.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    installBrazilianPortuguese(application);

    const ToolSettings settings = ToolSettings::fromEnvironment();
    const std::string workingFolder = platform::currentFolder();
    const ProgramStart start = startProgram(settings, workingFolder);
    if (const auto& refusal = start.refusal) {
        if (refusal->isError)
            reportError(toQt(refusal->text));
        else
            tellInformation(toQt(refusal->text));
        return refusal->exitStatus;
    }

    // Our console program, beside this one: never one found on the PATH or in the working folder.
    const std::string console = fromQt(QCoreApplication::applicationDirPath() + "/CorrigexConsole");
    ProcessConsoleLauncher consoles(ConsoleCommand(console), settings.password);
    TForm1 Form1(consoles, settings, workingFolder);
    Form1.show();
    return application.exec();
}
