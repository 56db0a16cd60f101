#include "ConsoleLauncher.h"
#include "MessageBoxes.h"
#include "Messages.h"
#include "TForm1.h"
#include "ToolSettings.h"
#include "Translations.h"

#include <QApplication>

// Starts the Qt application with Brazilian Portuguese installed and reads the tool settings from
// the environment. An invalid tool user shows an error box and exits with 2; otherwise the main
// form runs until the event loop ends.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    installBrazilianPortuguese(application);

    const ToolSettings settings = ToolSettings::fromEnvironment();
    if (!isValidToolUser(settings.user)) {
        reportError(messages::invalidToolUser);
        return 2;
    }

    ProcessConsoleLauncher consoles(ProcessConsoleLauncher::consoleBesideApplication(),
                                    settings.password);
    TForm1 Form1(consoles, settings);
    Form1.show();
    return application.exec();
}
