/*
 * Runs the main window. It registers the window class and builds the controls from the design's
 * part descriptions at WM_CREATE. It sends clicks and path edits to the repair procedure, which
 * gets this window as its WindowOperations. The form pointer lives in the window's user data from
 * WM_NCCREATE to WM_NCDESTROY, so messages outside that span go straight to DefWindowProcW. Long
 * work is polled on a 200 ms timer, and the console watch reports through consoleMessage, which is
 * filtered by the watch's current run.
 */
#include "TForm1.h"

#include "FileSystem.h"
#include "FormControls.h"
#include "LoginDialog.h"
#include "MainWindowParts.h"
#include "MessageBoxes.h"
#include "Messages.h"
#include "ResourceIds.h"
#include "Utf16Text.h"
#include "WindowFont.h"

#include <exception>
#include <utility>

namespace {

const wchar_t* const windowClassName = L"TForm1";
// Handed to the console watch at construction; WM_APP + 1 stays clear of the system's own message
// numbers.
constexpr UINT consoleMessage = WM_APP + 1;
// The timer by which the window asks work beside it how it stands.
constexpr UINT_PTR workTimer = 1;
// Milliseconds between two polls of the work, so about five polls a second.
constexpr UINT workInterval = 200;
constexpr int firstControlId = 100; // clear of IDOK and IDCANCEL, which the keyboard sends
constexpr DWORD windowStyle = WS_OVERLAPPEDWINDOW;
constexpr COLORREF red = RGB(255, 0, 0);

// Also succeeds when the class already exists, so a second registration in the same process does
// not fail create.
bool registerWindowClass(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(applicationIconId));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one is how a window class names that colour's brush, here the
    // button face.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = windowClassName;
    return RegisterClassExW(&windowClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The control itself answers through WM_GETDLGCODE, so any control reporting either push-button
// code counts, whatever its class.
bool isPushButton(HWND control) {
    return SendMessageW(control, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

std::string exceptionText(const std::exception& error) {
    // Our own errors are UTF-8; the library's are in the system's code page.
    if (const auto* stepError = dynamic_cast<const StepError*>(&error))
        return stepError->message();
    // Any other exception gives its what() converted from the ANSI code page, or an empty text
    // when what() is empty.
    return utf8FromAnsi(error.what());
}

} // namespace

// consoleWatch_ is declared before repair_, so it is built first; repair_ receives this window as
// its WindowOperations.
TForm1::TForm1(ConsoleLauncher& consoles, ToolSettings settings, const std::string& workingFolder)
    : consoleWatch_(consoleMessage), repair_(*this, consoles, std::move(settings), workingFolder) {}

// Stops watching the console first, then destroys a window that still exists while the object is
// whole, so WM_DESTROY and WM_NCDESTROY still reach handleMessage.
TForm1::~TForm1() {
    consoleWatch_.stop();
    if (Form1_)
        DestroyWindow(Form1_);
    if (font_)
        DeleteObject(font_);
}

// Form1_ is set during CreateWindowExW, at WM_NCCREATE, from the this pointer passed as creation
// parameter, so the call's own return value is not kept.
bool TForm1::create() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!registerWindowClass(instance, windowProcedure))
        return false;
    // The design places and sizes the client area; the frame goes around it.
    RECT frame = {main_window::left, main_window::top, main_window::left + main_window::clientWidth,
                  main_window::top + main_window::clientHeight};
    // The frame grows around the designed client rectangle: left and top move out by the border
    // and caption, so the client area keeps its designed place and size.
    AdjustWindowRectEx(&frame, windowStyle, FALSE, 0);
    CreateWindowExW(0, windowClassName, utf16(main_window::caption).c_str(), windowStyle,
                    frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                    nullptr, nullptr, instance, this);
    return Form1_ != nullptr;
}

void TForm1::show(int how) {
    ShowWindow(Form1_, how);
    UpdateWindow(Form1_);
}

// Runs at WM_CREATE, when Form1_ is already set. A part that could not be made is left out of
// parts_, so its field below stays null.
void TForm1::createControls() {
    font_ = createWindowFont();
    for (const main_window::Part* description : controlsInCreationOrder()) {
        // The id comes from the part's place in main_window::parts, not in the creation order, so
        // each part keeps its id: the third described part gets 102.
        const int index = static_cast<int>(description - main_window::parts.data());
        if (const HWND control = createControl(Form1_, *description, firstControlId + index, font_))
            parts_[description->name] = control;
    }
    BitBtn1 = part("BitBtn1");
    BitBtn2 = part("BitBtn2");
    BitBtn3 = part("BitBtn3");
    BitBtn4 = part("BitBtn4");
    BitBtn5 = part("BitBtn5");
    Edit1 = part("Edit1");
    Bevel1 = part("Bevel1");
    BitBtn6 = part("BitBtn6");
    SpeedButton1 = part("SpeedButton1");
    Label1 = part("Label1");
    Label2 = part("Label2");
    Label3 = part("Label3");
    Label4 = part("Label4");
    Label5 = part("Label5");
    Bevel2 = part("Bevel2");
    Bevel3 = part("Bevel3");
    Bevel4 = part("Bevel4");
    Bevel5 = part("Bevel5");
    Bevel6 = part("Bevel6");
    Label6 = part("Label6");
    // Steps 1 to 5 go to slots 0 to 4, which is how stepEnabled and setStepEnabled index them with
    // step - 1.
    stepButtons_ = {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5};
}

HWND TForm1::part(const char* name) const {
    const auto found = parts_.find(name);
    return found == parts_.end() ? nullptr : found->second;
}

// Messages arriving before WM_NCCREATE find no form in the user data and get default handling.
LRESULT CALLBACK TForm1::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->Form1_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    // No exception may pass through Windows' own frames.
    try {
        return form->handleMessage(message, wParam, lParam);
    } catch (const std::exception& error) {
        reportError(window, exceptionText(error));
    } catch (...) {
        reportError(window, messages::unexpectedError);
    }
    // After a reported error the message returns 0, as if it had been handled.
    return 0;
}

LRESULT TForm1::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        createControls();
        return 0;
    case WM_SHOWWINDOW:
        // Only the first showing runs FormShow; a hide (wParam 0) or a later showing does not.
        if (wParam && !shown_) {
            shown_ = true;
            FormShow();
        }
        break;
    case WM_ACTIVATE:
        // On deactivation the focused child is remembered. On activation that does not come from a
        // minimized state (HIWORD 0), that child gets the focus back if it is still enabled, and
        // keepKeyboardFocus covers the case where none has it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            focusBeforeDeactivation_ = focus && IsChild(Form1_, focus) ? focus : nullptr;
        } else if (!HIWORD(wParam)) {
            if (focusBeforeDeactivation_ && IsWindowEnabled(focusBeforeDeactivation_))
                SetFocus(focusBeforeDeactivation_);
            keepKeyboardFocus();
        }
        return 0;
    case WM_COMMAND:
        handleCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
    // IsDialogMessageW in the message loop sends this to learn which button Enter presses.
    case DM_GETDEFID:
        return defaultButtonId();
    case WM_CTLCOLORSTATIC:
        // Only Label6 is drawn red, on the button-face colour; every other static keeps the
        // default colours.
        if (reinterpret_cast<HWND>(lParam) == Label6) {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, red);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    case WM_TIMER:
        // Stopped while the work is asked: a question it asks runs a message loop of its own.
        if (wParam == workTimer) {
            KillTimer(Form1_, workTimer);
            // The timer is restarted only while the poll returns true. A false result or an empty
            // poll ends the polling and drops the function.
            if (workPoll_ && workPoll_())
                SetTimer(Form1_, workTimer, workInterval, nullptr);
            else
                workPoll_ = nullptr;
            return 0;
        }
        break;
    case consoleMessage:
        // isCurrent drops messages of an earlier watch. An end message stops the watch before the
        // procedure is told, so consoleChanged already sees the watch stopped.
        if (consoleWatch_.isCurrent(wParam)) {
            if (ConsoleWatch::isEnd(lParam))
                consoleWatch_.stop();
            repair_.consoleChanged();
        }
        return 0;
    case WM_CLOSE:
        // repair_.mayClose decides; returning 0 instead of calling DefWindowProcW keeps the window
        // open when it refuses.
        FormClose();
        return 0;
    case WM_DESTROY:
        // The quit message ends the message loop with exit code 0.
        consoleWatch_.stop();
        PostQuitMessage(0);
        return 0;
    // This is the last message. The user data is cleared so any later message goes to
    // DefWindowProcW, and Form1_ is nulled so the destructor does not destroy the window again.
    case WM_NCDESTROY: {
        const HWND window = Form1_;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        Form1_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    }
    return DefWindowProcW(Form1_, message, wParam, lParam);
}

void TForm1::handleCommand(HWND control, int notification) {
    // Edit1 also sends EN_CHANGE when setPathText changes it, so a picked path reaches pathChanged
    // the same way as typing does.
    if (notification == EN_CHANGE && control == Edit1) {
        Edit1Change();
        return;
    }
    // Menu and accelerator commands carry no control handle (lParam 0) and are ignored, as are
    // notifications other than clicks.
    if (notification != BN_CLICKED || !control)
        return;
    if (control == BitBtn1)
        BitBtn1Click();
    else if (control == BitBtn2)
        BitBtn2Click();
    else if (control == BitBtn3)
        BitBtn3Click();
    else if (control == BitBtn4)
        BitBtn4Click();
    else if (control == BitBtn5)
        BitBtn5Click();
    else if (control == SpeedButton1)
        SpeedButton1Click();
    else if (control == BitBtn6)
        // Posted: the button finishes its click before the window may go.
        PostMessageW(Form1_, WM_CLOSE, 0, 0);
}

// IsDialogMessageW asks which button Enter presses: the focused one, as on a dialog.
LRESULT TForm1::defaultButtonId() const {
    // With BitBtn3 focused, Enter presses BitBtn3. With Edit1 or nothing focused, the answer is 0.
    const HWND focus = GetFocus();
    if (!focus || GetParent(focus) != Form1_ || !isPushButton(focus))
        return 0;
    return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
}

// A step button disabled while it has the focus leaves the keyboard nowhere: the focus goes to
// the first control that can take it, in the tab order.
void TForm1::keepKeyboardFocus() {
    // Nothing is done while another window is active.
    if (GetActiveWindow() != Form1_)
        return;
    const HWND focus = GetFocus();
    // Acts only when no control holds the focus, or when the frame itself holds it.
    if (focus && focus != Form1_)
        return;
    // GW_CHILD followed by GW_HWNDNEXT walks the children in z-order. The first one that is
    // enabled, visible and a tab stop gets the focus.
    for (HWND control = GetWindow(Form1_, GW_CHILD); control;
         control = GetWindow(control, GW_HWNDNEXT)) {
        if ((GetWindowLongPtrW(control, GWL_STYLE) & WS_TABSTOP) && IsWindowEnabled(control) &&
            IsWindowVisible(control)) {
            SetFocus(control);
            return;
        }
    }
}

std::string TForm1::pathText() const {
    return utf8(windowText(Edit1));
}

bool TForm1::stepEnabled(int step) const {
    // Precondition: step is from 1 to 5.
    return IsWindowEnabled(stepButtons_[step - 1]);
}

void TForm1::setStepEnabled(int step, bool enabled) {
    EnableWindow(stepButtons_[step - 1], enabled);
}

bool TForm1::ask(const std::string& text, const std::string& title) {
    return askQuestion(Form1_, text, title);
}

void TForm1::tell(const std::string& text) {
    tellInformation(Form1_, text);
}

bool TForm1::askLogin(const std::string& reason, std::string* user, std::string* password) {
    return askForLogin(Form1_, reason, user, password);
}

void TForm1::watchConsole(std::intptr_t endHandle, const std::string& folder) {
    consoleWatch_.watch(Form1_, endHandle, folder);
}

void TForm1::watchWork(std::function<bool()> poll) {
    workPoll_ = std::move(poll);
    SetTimer(Form1_, workTimer, workInterval, nullptr);
}

void TForm1::showProgress(int step, const std::string& text) {
    // Step 2 writes into Label2; an empty text puts back the design's caption for that step.
    const HWND caption = std::array<HWND, 5>{Label1, Label2, Label3, Label4, Label5}[step - 1];
    SetWindowTextW(caption, utf16(text.empty() ? main_window::stepCaption(step) : text).c_str());
}

// Setting the box to what it holds already must not count as a change of the path.
void TForm1::setPathText(const std::wstring& path) {
    // Skipping an equal text avoids the EN_CHANGE that SetWindowTextW would send, and with it a
    // pathChanged for nothing.
    if (windowText(Edit1) != path)
        SetWindowTextW(Edit1, path.c_str());
}

void TForm1::FormShow() {
    // Only at the first showing does the picker get the current folder; afterwards OpenDialog
    // keeps track of its own folder.
    OpenDialog1.setInitialFolder(utf16(platform::currentFolder()));
}

void TForm1::FormClose() {
    if (repair_.mayClose())
        DestroyWindow(Form1_);
}

// The picker may change the process's current folder, so the folder is saved first and put back
// afterwards, as OpenDialog::execute asks of its caller.
void TForm1::SpeedButton1Click() {
    const std::string folder = platform::currentFolder();
    if (const std::optional<std::wstring> chosen = OpenDialog1.execute(Form1_))
        setPathText(*chosen);
    platform::setCurrentFolder(folder);
}

void TForm1::Edit1Change() {
    repair_.pathChanged();
}

void TForm1::BitBtn1Click() {
    runStepReportingErrors(1);
}

void TForm1::BitBtn2Click() {
    runStepReportingErrors(2);
}

void TForm1::BitBtn3Click() {
    runStepReportingErrors(3);
}

void TForm1::BitBtn4Click() {
    runStepReportingErrors(4);
}

void TForm1::BitBtn5Click() {
    runStepReportingErrors(5);
}

// A step's exceptions are reported here and do not reach windowProcedure. Afterwards the focus
// moves on in case the step disabled the button that held it.
void TForm1::runStepReportingErrors(int step) {
    try {
        repair_.runStep(step);
    } catch (const std::exception& error) {
        reportError(Form1_, exceptionText(error));
    }
    keepKeyboardFocus();
}
