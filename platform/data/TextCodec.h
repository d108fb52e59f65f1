#pragma once
// Text that comes from outside as bytes: a check for UTF-8 and a strict conversion to it.

#include <string>
#include <string_view>

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view s);

// Converts bytes in the named code page (an iconv name: "GB18030", "UTF-16") to UTF-8.
// False, with out unspecified, on an invalid or truncated sequence or an unknown code page.
bool ConvertToUtf8(const char* from, std::string_view in, std::string& out);
