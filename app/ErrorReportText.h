#pragma once

#include <string>

// The text of the error report: a full stop is added when the text is not empty and its last
// character sorts after '.' (a letter or a digit, say, but not a space, '!', ')', ',' or '-').
std::string withFullStop(const std::string& text);
