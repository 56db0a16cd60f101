/*
 * Builds the window font from the default GUI font. The design's face replaces the default one
 * only when the screen has that family, and the height is scaled from design pixels to the
 * screen's vertical dpi.
 */
#include "WindowFont.h"

#include "MainWindowParts.h"
#include "Utf16Text.h"

#include <cwchar>

namespace {

// Returning 0 stops the enumeration at the first match; being called at all means the family
// exists.
int CALLBACK noteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool hasFontFamily(HDC dc, const std::wstring& family) {
    LOGFONTW wanted = {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(wanted.lfFaceName, family.c_str(), LF_FACESIZE - 1);
    bool found = false;
    EnumFontFamiliesExW(dc, &wanted, noteFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

} // namespace

HFONT createWindowFont() {
    const HDC screen = GetDC(nullptr);
    LOGFONTW font = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    const std::wstring designed = utf16(main_window::fontFace);
    if (hasFontFamily(screen, designed)) {
        wcsncpy(font.lfFaceName, designed.c_str(), LF_FACESIZE - 1);
        font.lfCharSet = DEFAULT_CHARSET;
    }
    // 8 points: 11 pixels at 96 dpi, as the design measures them.
    font.lfHeight = -MulDiv(main_window::fontPixels, GetDeviceCaps(screen, LOGPIXELSY), 96);
    ReleaseDC(nullptr, screen);
    return CreateFontIndirectW(&font);
}
