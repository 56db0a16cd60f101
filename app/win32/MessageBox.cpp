/*
 * Shows a modal box built from an in-memory dialog template with no items. On WM_INITDIALOG
 * buildBox measures the text and button captions in the system's message font, makes the icon,
 * text and button controls, sizes the frame around them and centres it on the work area.
 * boxProcedure ends the box only with one of the design's button ids, or with escapeAnswer on Esc
 * or the close box when it is not 0. showMessageBox owns the font for the box's life, and should
 * the dialog fail it falls back to MessageBoxW.
 */
#include "MessageBox.h"

#include <algorithm>

namespace {

// In pixels at 96 dpi: the program is not DPI aware, so Windows scales it as a whole.
constexpr int margin = 12;
// Longer text wraps at this width and grows in height.
constexpr int textMaxWidth = 420;
constexpr int iconGap = 12;
constexpr int buttonRowGap = 14;
constexpr int buttonMinWidth = 75;
constexpr int buttonHeight = 23;
constexpr int buttonGap = 6;
constexpr int textControlId = 100;

// The static control paints SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL text with these flags, so the
// measure matches what is shown, a long path broken across lines included.
constexpr UINT textFormat = DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL;

// Refers to the caller's design; it lives on showMessageBox's stack for the whole modal loop.
struct BoxState {
    const MessageBoxDesign& design;
    HFONT font;
};

HFONT messageFont() {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

struct Extent {
    int width, height;
};

// With DT_WORDBREAK the width is capped at maxWidth and the height grows; with DT_SINGLELINE and a
// width of 0 the right edge grows to the text's width.
Extent textExtent(HDC dc, const std::wstring& text, int maxWidth, UINT format) {
    RECT area = {0, 0, maxWidth, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format | DT_CALCRECT);
    return {static_cast<int>(area.right), static_cast<int>(area.bottom)};
}

HWND child(HWND box, const wchar_t* windowClass, const std::wstring& text, DWORD style, int id,
           HFONT font) {
    // Made at zero size: buildBox moves each control to its place.
    const HWND control = CreateWindowExW(
        0, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, box,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void centreOnScreen(HWND box, HWND owner, int width, int height) {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    // The owner's monitor, or the box's at start-up; rcWork leaves out the taskbar. A 400-pixel
    // box on a 0 to 1920 work area goes to x = 760.
    GetMonitorInfoW(MonitorFromWindow(owner ? owner : box, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    SetWindowPos(box, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Makes the box's controls and lays them out: icon, text beside it, buttons centred below.
void buildBox(HWND box, const BoxState& state) {
    const MessageBoxDesign& design = state.design;
    SetWindowTextW(box, design.title.c_str());

    const HDC dc = GetDC(box);
    const HGDIOBJ oldFont = SelectObject(dc, state.font);
    const Extent text = textExtent(dc, design.text, textMaxWidth, textFormat);
    std::vector<int> buttonWidths;
    for (const MessageBoxButton& button : design.buttons)
        buttonWidths.push_back(std::max<int>(
            buttonMinWidth, textExtent(dc, button.text, 0, DT_SINGLELINE).width + 2 * margin));
    SelectObject(dc, oldFont);
    ReleaseDC(box, dc);

    // Zero without the icon, so the text then starts at the margin.
    const int iconSize = design.errorIcon ? GetSystemMetrics(SM_CXICON) : 0;
    const int textLeft = margin + (design.errorIcon ? iconSize + iconGap : 0);
    // The shorter of icon and text is centred against the taller: text 16 high beside a 32-pixel
    // icon starts at 12 + 8 = 20.
    const int contentHeight = std::max<int>(iconSize, text.height);
    if (design.errorIcon) {
        const HWND icon = child(box, L"STATIC", L"", SS_ICON, -1, state.font);
        SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_ERROR)), 0);
        MoveWindow(icon, margin, margin, iconSize, iconSize, FALSE);
    }
    const HWND label = child(box, L"STATIC", design.text, SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL,
                             textControlId, state.font);
    MoveWindow(label, textLeft, margin + (contentHeight - text.height) / 2, text.width, text.height,
               FALSE);

    int rowWidth = 0;
    for (const int width : buttonWidths)
        rowWidth += width;
    // The design needs at least one button. Two buttons of 75 give 75 + 75 + 6 = 156.
    rowWidth += buttonGap * (static_cast<int>(buttonWidths.size()) - 1);
    // The wider of the text row and the button row, plus the margins: a 32-pixel icon and text 300
    // wide give 56 + 300 = 356, against 156 + 12, so a client width of 368.
    const int clientWidth = std::max(textLeft + text.width, rowWidth + margin) + margin;
    const int rowTop = margin + contentHeight + buttonRowGap;
    // Centres the button row: (368 − 156) / 2 = 106.
    int left = (clientWidth - rowWidth) / 2;
    for (size_t i = 0; i < design.buttons.size(); ++i) {
        // WS_GROUP on the first button starts the group the arrow keys move within.
        const DWORD kind = i == 0 ? BS_DEFPUSHBUTTON | WS_GROUP : BS_PUSHBUTTON;
        const HWND button = child(box, L"BUTTON", design.buttons[i].text, kind | WS_TABSTOP,
                                  design.buttons[i].id, state.font);
        MoveWindow(button, left, rowTop, buttonWidths[i], buttonHeight, FALSE);
        left += buttonWidths[i] + buttonGap;
    }

    RECT frame = {0, 0, clientWidth, rowTop + buttonHeight + margin};
    // Grows the client area to the window's outer size for the box's actual styles.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(box, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(box, GWL_EXSTYLE)));
    centreOnScreen(box, GetWindow(box, GW_OWNER), frame.right - frame.left,
                   frame.bottom - frame.top);
    // Without an escape answer the close box is shown disabled; IDCANCEL is ignored anyway.
    if (!design.escapeAnswer)
        EnableMenuItem(GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
}

INT_PTR CALLBACK boxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto* state = reinterpret_cast<const BoxState*>(lParam);
        SetWindowLongPtrW(box, DWLP_USER, lParam);
        buildBox(box, *state);
        // front() is why a design must have at least one button.
        const int defaultId = state->design.buttons.front().id;
        // Enter then answers with the first button.
        SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
        SetFocus(GetDlgItem(box, defaultId));
        return FALSE; // the focus is set
    }
    case WM_COMMAND: {
        const auto* state = reinterpret_cast<const BoxState*>(GetWindowLongPtrW(box, DWLP_USER));
        const int id = LOWORD(wParam);
        // IDCANCEL comes from Esc and from the close box.
        if (id == IDCANCEL) {
            // With an escape answer of 0 the command is swallowed and the box stays open.
            if (state->design.escapeAnswer)
                EndDialog(box, state->design.escapeAnswer);
            return TRUE;
        }
        // Only the design's own ids close the box; any other command is left to the dialog
        // manager.
        for (const MessageBoxButton& button : state->design.buttons) {
            if (button.id == id) {
                EndDialog(box, id);
                return TRUE;
            }
        }
        return FALSE;
    }
    }
    return FALSE;
}

// Should the box itself fail, Windows' own still tells the operator, asking again on Esc.
int fallbackBox(HWND owner, const MessageBoxDesign& design) {
    // A box without an escape answer is taken as a yes/no question.
    const bool question = design.escapeAnswer == 0;
    const UINT style = (question ? MB_YESNO : MB_OK) | (design.errorIcon ? MB_ICONERROR : 0);
    int answer;
    do {
        answer = MessageBoxW(owner, design.text.c_str(), design.title.c_str(), style);
    } while (question && answer != IDYES && answer != IDNO);
    return answer;
}

} // namespace

int showMessageBox(HWND owner, const MessageBoxDesign& design) {
    // No items: the controls are made in WM_INITDIALOG, measured in pixels.
    struct alignas(DWORD) EmptyTemplate {
        DLGTEMPLATE box;
        WORD menu, windowClass, title;
    } boxTemplate = {};
    // No DS_SETFONT, so no font data follows the template; the controls get the message font one
    // by one.
    boxTemplate.box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

    BoxState state{design, messageFont()};
    const INT_PTR answer =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &boxTemplate.box, owner, boxProcedure,
                                reinterpret_cast<LPARAM>(&state));
    // Deleted only after the dialog has ended, when no control uses it any longer.
    if (state.font)
        DeleteObject(state.font);
    // Only a positive result counts as an answer: -1 from a failed dialog, or 0, shows Windows'
    // own box instead.
    return answer > 0 ? static_cast<int>(answer) : fallbackBox(owner, design);
}
