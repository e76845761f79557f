// Conversions between the page's wide strings and the launcher's ANSI fields
// (the system code page). Any thread.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

namespace launcher {

// Converts `text` into `out` (size bytes, NUL included), cut to fit at a character
// boundary. A null text is the empty string. False when the conversion fails.
bool WideToAnsi(const wchar_t* text, char* out, size_t size);

// The wide form of an ANSI text; empty for a null or unconvertible text.
std::wstring AnsiToWide(const char* text);

}  // namespace launcher
