/*
 * Starts the Qt build of the program: installs the translations, reads the settings from the
 * environment and lets startProgram decide whether to go on. A refusal is shown as an error or as
 * information and its exit status becomes the program's. Otherwise it builds the console command
 * from this program's folder, with the helpers that are present, a launcher that holds the
 * password, and the main form, then tells the start's notices and runs the event loop.
 */
#include "CommandScript.h"
#include "ConsoleLauncher.h"
#include "FileSystem.h"
#include "MessageBoxes.h"
#include "ProgramStart.h"
#include "QtText.h"
#include "TForm1.h"
#include "ToolSettings.h"
#include "Translations.h"

#include <QApplication>

namespace {

// A helper is used only when it is installed beside this program.
std::string helperBeside(const QString& folder, const char* name) {
    // Joined with '/', which Qt accepts on every platform; a helper that is not there yields an
    // empty string.
    const std::string path = fromQt(folder + '/' + name);
    return platform::fileExists(path) ? helperCommand(path, "") : std::string();
}

} // namespace

int main(int argc, char* argv[]) {
    // Must exist before the translators are installed and before any widget is made.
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
    const QString folder = QCoreApplication::applicationDirPath();
    ConsoleCommand command(fromQt(folder + "/CorrigexConsole"));
    command.helpers = {helperBeside(folder, "corrigex-acompanhar"),
                       helperBeside(folder, "corrigex-resgate")};
    // Declared before the form that holds it, so it is destroyed after the form.
    ProcessConsoleLauncher consoles(command, settings.password);
    TForm1 Form1(consoles, settings, workingFolder);
    Form1.show();
    // Told through the form only once it is shown.
    for (const std::string& notice : start.notices)
        Form1.tell(notice);
    return application.exec();
}
