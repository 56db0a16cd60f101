/*
 * Makes the Win32 child controls of the main window's parts. controlsInCreationOrder drops the
 * open dialog and sorts the others into layers, so that the creation order gives both the tab
 * order and the overlap; createControl maps each part's kind to a window class and styles, sizes
 * captions from their text in the window's font, and gives the close button its picture. Parts are
 * taken from main_window::parts and must be created in the returned order for the layering to
 * hold.
 */
#include "FormControls.h"

#include "ResourceIds.h"
#include "Utf16Text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using main_window::Kind;
using main_window::Part;

// Where a part lies among its siblings, from the top.
int layerOf(const Part& part) {
    // Any part with a tab order is a tab stop and goes in the top layer, whatever its kind.
    if (part.tabOrder >= 0)
        return 0;
    switch (part.kind) {
    case Kind::Label:
        return 2;
    case Kind::Bevel:
        return 3;
    default:
        return 1;
    }
}

struct ControlDesign {
    const wchar_t* windowClass;
    DWORD style;
    DWORD extendedStyle;
};

ControlDesign controlDesignOf(const Part& part) {
    const DWORD tabStop = part.tabOrder >= 0 ? WS_TABSTOP : 0;
    switch (part.kind) {
    case Kind::StepButton:
        // Step buttons are made disabled.
        return {L"BUTTON", BS_PUSHBUTTON | WS_DISABLED | tabStop, 0};
    case Kind::CloseButton:
    case Kind::SpeedButton:
        return {L"BUTTON", BS_PUSHBUTTON | tabStop, 0};
    case Kind::Edit:
        return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | tabStop, WS_EX_CLIENTEDGE};
    case Kind::Label:
        // Only the red note may wrap; other captions stay on one line.
        if (std::strcmp(part.name, main_window::redNoteName) == 0)
            return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
        return {L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0};
    case Kind::Bevel:
        // A one-pixel lowered edge: the shadow above and left, the highlight below and right.
        return {L"STATIC", SS_LEFT, WS_EX_STATICEDGE};
    case Kind::OpenDialog:
        // The open dialog gets no class, so createControl returns nullptr for it.
        break;
    }
    return {nullptr, 0, 0};
}

// Captions size themselves to their text; the red note wraps within its width instead.
SIZE labelSize(const Part& part, const std::wstring& text, HFONT font) {
    const bool wraps = std::strcmp(part.name, main_window::redNoteName) == 0;
    // The part's width bounds the wrap; the zero height is filled in by DT_CALCRECT.
    RECT area = {0, 0, part.width, 0};
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ oldFont = SelectObject(dc, font);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, oldFont);
    ReleaseDC(nullptr, dc);
    // The red note keeps its designed width and takes the wrapped height; other captions take the
    // measured width, so their designed width is not used.
    return {wraps ? part.width : area.right, area.bottom};
}

void showClosePicture(HWND button) {
    // LR_SHARED leaves the icon owned by the system, so it is never destroyed here.
    const HANDLE picture = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(closePictureId),
                                      IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR | LR_SHARED);
    SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(picture));
}

} // namespace

std::vector<const Part*> controlsInCreationOrder() {
    std::vector<const Part*> order;
    for (const Part& part : main_window::parts)
        if (part.kind != Kind::OpenDialog)
            order.push_back(&part);
    // Stable, so parts that compare equal keep their order in the parts table, for instance two
    // captions in layer 2.
    std::stable_sort(order.begin(), order.end(), [](const Part* a, const Part* b) {
        if (layerOf(*a) != layerOf(*b))
            return layerOf(*a) < layerOf(*b);
        if (layerOf(*a) == 0)
            return a->tabOrder < b->tabOrder;
        if (a->kind == Kind::Bevel)
            return a->width * a->height < b->width * b->height;
        return false;
    });
    return order;
}

HWND createControl(HWND form, const Part& part, int controlId, HFONT font) {
    const ControlDesign design = controlDesignOf(part);
    if (!design.windowClass)
        return nullptr;
    const std::wstring text = utf16(part.text);
    SIZE size = {part.width, part.height};
    // Other kinds keep the part's designed width and height.
    if (part.kind == Kind::Label)
        size = labelSize(part, text, font);
    // WS_CLIPSIBLINGS keeps overlapping siblings from painting over one another, so the creation
    // order decides which shows.
    const HWND control = CreateWindowExW(design.extendedStyle, design.windowClass, text.c_str(),
                                         WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | design.style,
                                         part.left, part.top, size.cx, size.cy, form,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                                         GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (part.kind == Kind::CloseButton)
        showClosePicture(control);
    return control;
}
