#include "CommandScript.h"
#include "ConsoleContract.h"
#include "ConsoleLauncher.h"
#include "FileSystem.h"
#include "FollowerMode.h"
#include "MessageBoxes.h"
#include "Messages.h"
#include "Process.h"
#include "ProgramStart.h"
#include "SalvageMode.h"
#include "TForm1.h"
#include "ToolFolders.h"
#include "ToolSettings.h"

#include <windows.h>

#include <commctrl.h>

#include <optional>

namespace {

// cmd.exe on the script in a console window of its own, never waited for; it finds gfix and gbak
// in the working folder, on the PATH, then in the installed Firebird's folders. The script goes
// by its name: cmd loses a quoted path holding & ( ) ^. /d: no AutoRun of the registry; /v:off:
// delayed expansion, which the registry may turn on, would eat a "!" of the password.
ConsoleCommand consoleCommand() {
    ConsoleCommand command(platform::commandInterpreterPath(), {"/d", "/v:off", "/c"});
    command.toolFolders = platform::firebirdToolFolders();
    command.windowTitle = console_contract::scriptName;
    command.scriptByName = true;
    // This one program is the follower and the salvage too, by their switches.
    const std::string self = platform::ownProgramPath();
    command.helpers = {helperCommand(self, "/acompanhar"), helperCommand(self, "/resgate")};
    return command;
}

// The keyboard works in the window as on a dialog: Tab, Enter, Space and Alt+S.
int runMessageLoop(HWND window) {
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1)
            return 1;
        if (!IsWindow(window) || !IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    // A step's script runs its long tool through this same file, which stays one program.
    if (const std::optional<DWORD> status = runAsFollower())
        return static_cast<int>(*status);
    if (const std::optional<int> status = runAsSalvage())
        return *status;

    // The buttons of version 6 show the close picture beside "Sair".
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    const ToolSettings settings = ToolSettings::fromEnvironment();
    const std::string workingFolder = platform::currentFolder();
    const ProgramStart start = startProgram(settings, workingFolder);
    if (const auto& refusal = start.refusal) {
        if (refusal->isError)
            reportError(nullptr, refusal->text);
        else
            tellInformation(nullptr, refusal->text);
        return refusal->exitStatus;
    }

    ProcessConsoleLauncher consoles(consoleCommand(), settings.password);
    TForm1 Form1(consoles, settings, workingFolder);
    if (!Form1.create()) {
        reportError(nullptr, messages::windowCannotBeCreated);
        return 3;
    }
    Form1.show(show);
    for (const std::string& notice : start.notices)
        Form1.tell(notice);
    return runMessageLoop(Form1.handle());
}
