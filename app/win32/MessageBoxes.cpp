/*
 * Fills in a MessageBoxDesign for each kind of box the program shows and hands it to
 * showMessageBox. Information and error share one design titled with the application's title, with
 * a single OK that Esc and the close box also answer; the error adds the icon and a full stop, and
 * the question has two buttons and no escape answer.
 */
#include "MessageBoxes.h"

#include "ApplicationTitle.h"
#include "ErrorReportText.h"
#include "MessageBox.h"
#include "Process.h"
#include "Utf16Text.h"

namespace {

MessageBoxDesign information(const std::string& text) {
    MessageBoxDesign design;
    design.title = utf16(applicationTitle());
    design.text = utf16(text);
    design.buttons = {{IDOK, L"OK"}};
    design.escapeAnswer = IDOK;
    return design;
}

} // namespace

bool askQuestion(HWND owner, const std::string& text, const std::string& title) {
    MessageBoxDesign design;
    design.title = utf16(title);
    design.text = utf16(text);
    // escapeAnswer stays 0, so the question can only be closed by one of these two buttons.
    design.buttons = {{IDYES, L"&Sim"}, {IDNO, L"&Não"}};
    return showMessageBox(owner, design) == IDYES;
}

void tellInformation(HWND owner, const std::string& text) {
    showMessageBox(owner, information(text));
}

void reportError(HWND owner, const std::string& text) {
    MessageBoxDesign design = information(withFullStop(text));
    design.errorIcon = true;
    showMessageBox(owner, design);
}

std::string applicationTitle() {
    // Backslash, the separator of Windows paths.
    return applicationTitleFor(platform::ownProgramPath(), '\\');
}
