#include "ErrorReportText.h"

std::string withFullStop(const std::string& text) {
    // The last byte of a character outside ASCII is above '.', as the character itself is.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        return text + '.';
    return text;
}
