// Reads the Windows program's windows from outside, as a test needs them, from inside wine:
//   window-probe parts         checks the main window against the shared description
//   window-probe state         the main window's step buttons, focus and path box
//   window-probe box TITLE     a message box: its text, buttons, default button, icon, placement
//   window-probe console       the text on the screen of the console cmd.exe runs in
// Output is UTF-8, one "key value" a line; the exit status is 1 when the window is missing (and
// for `parts`, when it differs from the description).
#include "MainWindowParts.h"
#include "WideNames.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using main_window::Kind;
using main_window::Part;

using wintest::utf8;
using wintest::wide;

// Writes through the raw standard output handle with WriteFile rather than the C runtime's stdio,
// so the UTF-8 bytes go out exactly as built. Each call ends its text with one newline, which
// gives the one "key value" a line output.
void print(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

// GetWindowTextW does not read another program's controls; WM_GETTEXT does.
std::string textOf(HWND window) {
    // The buffer is zeroed, so a WM_GETTEXT that times out or fails leaves an empty string. The
    // wParam of 4096 caps the copy at the buffer's size. SMTO_ABORTIFHUNG with a 2000 ms limit
    // keeps a hung program from stalling the probe.
    wchar_t buffer[4096] = {};
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 2000, &length);
    return utf8(buffer);
}

std::string classOf(HWND window) {
    // Zeroed, so a failed GetClassNameW yields an empty name that matches no class the callers
    // compare against.
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return utf8(name);
}

LONG_PTR styleOf(HWND window) {
    return GetWindowLongPtrW(window, GWL_STYLE);
}

// A child's rectangle in its parent's client coordinates.
RECT placeOf(HWND child) {
    RECT rect;
    GetWindowRect(child, &rect);
    // Treats the RECT as two POINTs and maps both corners from screen coordinates into the
    // parent's client area. Example: a child at screen 110,130 whose parent's client area starts
    // at screen 100,100 gives 10,30, the form the designed part positions use.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Starts at GW_CHILD, the top of the Z order, and follows GW_HWNDNEXT downward. checkControls
// relies on this order being the order of tab stops.
std::vector<HWND> childrenInZOrder(HWND window) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

// The result reads "left,top widthxheight"; for example {10,20,110,45} gives "10,20 100x25".
std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

HWND mainWindow() {
    // Needs both the class TForm1 and the exact caption from the shared description, so a window
    // whose caption differs is reported as missing.
    return FindWindowW(L"TForm1", wide(main_window::caption).c_str());
}

// Any kind not listed here, labels among them, is expected to be a Static control.
const char* classFor(Kind kind) {
    switch (kind) {
    case Kind::StepButton:
    case Kind::CloseButton:
    case Kind::SpeedButton:
        return "Button";
    case Kind::Edit:
        return "Edit";
    default:
        return "Static";
    }
}

// The child at the part's designed place and of its kind of control.
HWND controlOf(HWND window, const Part& part) {
    // A control matches on its top-left corner and its class only, not its size. This lets
    // checkControls find a control and then report a wrong size for it. The first matching child
    // in Z order wins.
    for (const HWND child : childrenInZOrder(window)) {
        const RECT place = placeOf(child);
        if (place.left == part.left && place.top == part.top &&
            _stricmp(classOf(child).c_str(), classFor(part.kind)) == 0)
            return child;
    }
    return nullptr;
}

// Finds the name by running controlOf again for every part, so the cost is parts times children
// per call. OpenDialog parts have no child window and are passed over.
const char* partNameOf(HWND window, HWND control) {
    for (const Part& part : main_window::parts)
        if (part.kind != Kind::OpenDialog && controlOf(window, part) == control)
            return part.name;
    return "none";
}

int checkControls(HWND window) {
    int failures = 0;
    // Every difference is printed and counted instead of stopping at the first, so one run shows
    // all of them.
    const auto fail = [&failures](const std::string& what) {
        print("FAIL " + what);
        ++failures;
    };
    RECT client;
    GetClientRect(window, &client);
    // GetClientRect gives a rectangle at 0,0. Mapping it to the screen gives the absolute place to
    // set against the designed left and top.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT outer;
    GetWindowRect(window, &outer);
    print("client " + rectText(client));
    print("outer " + rectText(outer));
    // Example: left 100, top 50, clientWidth 400 and clientHeight 300 give {100,50,500,350}.
    const RECT designed = {main_window::left, main_window::top,
                           main_window::left + main_window::clientWidth,
                           main_window::top + main_window::clientHeight};
    if (!EqualRect(&client, &designed))
        fail("client area " + rectText(client) + ", designed " + rectText(designed));
    if (!(styleOf(window) & WS_THICKFRAME))
        fail("the window's border cannot be resized");

    // Counts only the parts expected to be child windows, for comparison with the real child count
    // after the loop.
    size_t controls = 0;
    std::vector<std::pair<int, HWND>> tabStops;
    for (const Part& part : main_window::parts) {
        if (part.kind == Kind::OpenDialog)
            continue;
        ++controls;
        const HWND control = controlOf(window, part);
        const std::string name = part.name;
        if (!control) {
            fail(name + ": no " + classFor(part.kind) + " at " + std::to_string(part.left) + "," +
                 std::to_string(part.top));
            continue;
        }
        const RECT place = placeOf(control);
        const int width = place.right - place.left;
        const int height = place.bottom - place.top;
        // The size of a caption label depends on the font's rendering of its text, so captions get
        // only bounds checks rather than the designed size.
        const bool caption = part.kind == Kind::Label && name != main_window::redNoteName;
        if (caption) {
            // Sized to the text: one line, not wider than the window.
            if (width <= 0 || height <= 0 || height >= 2 * part.height ||
                place.right > main_window::clientWidth)
                fail(name + " sized " + rectText(place));
        } else if (name == main_window::redNoteName) {
            // The red note keeps its designed width but must be at least two font lines tall,
            // which shows that its text wrapped.
            if (width != part.width || height < 2 * main_window::fontPixels)
                fail(name + " sized " + rectText(place) + ", not wrapped within its width");
        } else if (width != part.width || height != part.height) {
            fail(name + " sized " + rectText(place) + ", designed " + std::to_string(part.width) +
                 "x" + std::to_string(part.height));
        }
        if (textOf(control) != part.text)
            fail(name + " says \"" + textOf(control) + "\"");
        const bool enabled = IsWindowEnabled(control);
        // Step buttons must start disabled and every other control enabled; a mismatch either way
        // is one failure.
        if (enabled == (part.kind == Kind::StepButton))
            fail(name + (enabled ? " enabled" : " disabled") + " at start");
        // A non-negative tabOrder in the description marks a tab stop. The designed position is
        // kept with the handle for the order check below.
        const bool tabStop = styleOf(control) & WS_TABSTOP;
        if (tabStop != (part.tabOrder >= 0))
            fail(name + (tabStop ? " is" : " is not") + " a tab stop");
        if (tabStop)
            tabStops.push_back({part.tabOrder, control});
    }
    const std::vector<HWND> children = childrenInZOrder(window);
    // Catches extra child windows that match no part, as well as missing ones.
    if (children.size() != controls)
        fail(std::to_string(children.size()) + " controls, designed " + std::to_string(controls));
    // The tab order is the order of the children.
    std::vector<HWND> tabOrder;
    for (const HWND child : children)
        if (styleOf(child) & WS_TABSTOP)
            tabOrder.push_back(child);
    // The i-th WS_TABSTOP child in Z order must be the part whose designed tabOrder is i. A tab
    // stop not recorded in the loop above gets -1 and always fails. For example, if the parts with
    // tab order 0 and 1 are swapped, both stops fail and each names the part found there.
    for (size_t i = 0; i < tabOrder.size(); ++i) {
        const int order = [&] {
            for (const auto& stop : tabStops)
                if (stop.second == tabOrder[i])
                    return stop.first;
            return -1;
        }();
        if (order != static_cast<int>(i))
            fail(std::string("tab stop ") + std::to_string(i) + " is " +
                 partNameOf(window, tabOrder[i]));
    }
    print(failures ? "parts differ" : "parts ok");
    return failures ? 1 : 0;
}

HWND focusOf(HWND window) {
    GUITHREADINFO thread = {};
    thread.cbSize = sizeof thread;
    // The focus belongs to the other program's GUI thread, so it is read from that thread's
    // GUITHREADINFO, not from this probe's own input state.
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
    return thread.hwndFocus;
}

int printState(HWND window) {
    std::string steps;
    std::string path;
    for (const Part& part : main_window::parts) {
        if (part.kind == Kind::StepButton)
            steps += IsWindowEnabled(controlOf(window, part)) ? '1' : '0';
        if (part.kind == Kind::Edit)
            path = textOf(controlOf(window, part));
    }
    print("steps " + steps);
    print(std::string("focus ") + partNameOf(window, focusOf(window)));
    print("path " + path);
    return 0;
}

int printBox(const std::string& title) {
    // Message boxes are top-level windows of the system dialog class "#32770", found here by their
    // exact title.
    const HWND box = FindWindowW(L"#32770", wide(title).c_str());
    if (!box) {
        print("no box");
        return 1;
    }
    std::string buttons;
    for (const HWND child : childrenInZOrder(box)) {
        const std::string kind = classOf(child);
        if (_stricmp(kind.c_str(), "Button") == 0) {
            // Children come in Z order, so the buttons are listed in that order, joined with "|".
            buttons += (buttons.empty() ? "" : "|") + textOf(child);
            if ((styleOf(child) & 0x0F) == BS_DEFPUSHBUTTON)
                print("default " + textOf(child));
        } else if (_stricmp(kind.c_str(), "Static") == 0) {
            // An icon static prints only "icon yes"; every other static is taken as the message
            // text.
            if ((styleOf(child) & SS_TYPEMASK) == SS_ICON)
                print("icon yes");
            else
                print("text " + textOf(child));
        }
    }
    print("buttons " + buttons);
    print(std::string("focus ") + textOf(focusOf(box)));
    RECT outer;
    GetWindowRect(box, &outer);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    // Compares doubled centres to avoid halving, so a tolerance of 2 in the sums is one pixel.
    // Example: a work area from 0 to 1024 and a box from 312 to 712 both sum to 1024, so the box
    // is centred.
    const bool centred = std::abs((outer.left + outer.right) - (work.left + work.right)) <= 2 &&
                         std::abs((outer.top + outer.bottom) - (work.top + work.bottom)) <= 2;
    print(std::string("centred ") + (centred ? "yes" : "no"));
    const HWND owner = GetWindow(box, GW_OWNER);
    // Prints the owner's class, which shows whether the box belongs to the main window or to none.
    print(std::string("owner ") + (owner ? classOf(owner) : "none"));
    RECT client;
    GetClientRect(box, &client);
    MapWindowPoints(box, nullptr, reinterpret_cast<POINT*>(&client), 2);
    print("client " + rectText(client));
    return 0;
}

// The screen of the first cmd.exe's console, one line a row without trailing spaces, up to the
// last row that holds text. Read by attaching to that console, which this program may share.
int printConsole() {
    // Captured before FreeConsole and AttachConsole change this process's console, so the text
    // goes to the handle the program started with.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::vector<DWORD> shells;
    // Every cmd.exe's id is kept in snapshot order. The first one whose console can be attached
    // and read is the one printed.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, L"cmd.exe") == 0)
            shells.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    // A process can be attached to only one console at a time, so the current one is given up
    // first.
    FreeConsole();
    for (const DWORD shell : shells) {
        if (!AttachConsole(shell))
            continue;
        // CONOUT$ opens the attached console's active screen buffer even when this program's own
        // handles point elsewhere. The buffer queries need read access.
        const HANDLE screen =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info = {};
        if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) {
            FreeConsole();
            continue;
        }
        std::vector<std::string> rows;
        // Reused for every row at the buffer's full width; `read` tells how much of it each call
        // filled.
        std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
        for (SHORT y = 0; y < info.dwSize.Y; ++y) {
            DWORD read = 0;
            ReadConsoleOutputCharacterW(screen, row.data(), info.dwSize.X, COORD{0, y}, &read);
            const std::wstring line = row.substr(0, read);
            // Trailing spaces are trimmed, so a row of only spaces becomes empty.
            const size_t end = line.find_last_not_of(L' ');
            rows.push_back(end == std::wstring::npos ? "" : utf8(line.substr(0, end + 1)));
        }
        CloseHandle(screen);
        FreeConsole();
        // Only the trailing blank rows are dropped; blank rows between lines of text stay.
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        std::string text;
        for (const std::string& line : rows)
            text += line + "\n";
        DWORD written = 0;
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return 0;
    }
    // Reached when there is no cmd.exe, or when no cmd.exe console could be attached and read.
    return 1;
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    // "box" and "console" do not need the main window, so they are handled before the window
    // lookup. "box" without a title falls through: it prints "no window" with status 1, or the
    // usage with status 2.
    const std::string command = argc > 1 ? utf8(argv[1]) : "";
    if (command == "box" && argc > 2)
        return printBox(utf8(argv[2]));
    if (command == "console")
        return printConsole();
    const HWND window = mainWindow();
    if (!window) {
        print("no window");
        return 1;
    }
    if (command == "parts")
        return checkControls(window);
    if (command == "state")
        return printState(window);
    print("usage: window-probe parts | state | box TITLE | console");
    return 2;
}
