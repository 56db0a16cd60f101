#include "ConsoleLauncher.h"
#include "FileSystem.h"
#include "MessageBoxes.h"
#include "Messages.h"
#include "QtText.h"
#include "TForm1.h"
#include "ToolSettings.h"
#include "Translations.h"
#include "WorkingFolderClaim.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    installBrazilianPortuguese(application);

    const ToolSettings settings = ToolSettings::fromEnvironment();
    if (!isValidToolUser(settings.user)) {
        reportError(toQt(messages::invalidToolUser));
        return 2;
    }
    if (!isValidToolPassword(settings.password)) {
        reportError(toQt(messages::invalidToolPassword));
        return 2;
    }

    const std::string workingFolder = platform::currentFolder();
    WorkingFolderClaim::Outcome claimed = WorkingFolderClaim::Outcome::NotClaimable;
    const auto claim = WorkingFolderClaim::claim(workingFolder, &claimed);
    if (claimed == WorkingFolderClaim::Outcome::HeldByAnotherProgram) {
        tellInformation(toQt(messages::programAlreadyOpen));
        return 1;
    }

    // Our console program, beside this one: never one found on the PATH or in the working folder.
    const std::string console = fromQt(QCoreApplication::applicationDirPath() + "/CorrigexConsole");
    ProcessConsoleLauncher consoles(ConsoleCommand(console), settings.password);
    TForm1 Form1(consoles, settings, workingFolder);
    Form1.show();
    return application.exec();
}
