// Blanks around a text, dropped. Portable; header only, so that stand-ins without
// the common library can use it too.
#pragma once
#include <string>
#include <string_view>

namespace common {

// Blanks of text lines and values: space, tab and line ends.
inline constexpr std::string_view kBlanks = " \t\r\n";

// `text` without the leading and trailing characters found in `blanks`.
inline std::string_view TrimView(std::string_view text, std::string_view blanks = kBlanks) {
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::string_view();
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

inline std::string Trim(std::string_view text, std::string_view blanks = kBlanks) {
  return std::string(TrimView(text, blanks));
}

}  // namespace common
