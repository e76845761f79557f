/*
 * Converts by asking the system for the needed size, filling a buffer of that size and then
 * copying out what fits, so a text too long for the caller is cut instead of refused.
 */
#include "launcher/browser/ansi_text.h"

#include <cstring>
#include <vector>

namespace launcher {
namespace {

// Length of `text` cut to at most `limit` bytes without splitting a double-byte character.
size_t CutAtCharacter(const char* text, size_t length, size_t limit) {
  size_t at = 0;
  while (at < length) {
    // The walk starts at the front because a second byte can look like a lead byte. With
    // characters of 1, 2 and 2 bytes and a limit of 4, it stops at 3.
    size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[at])) && at + 1 < length ? 2 : 1;
    if (at + step > limit) break;
    at += step;
  }
  return at;
}

}  // namespace

bool WideToAnsi(const wchar_t* text, char* out, size_t size) {
  if (!out || size == 0) return false;
  // Emptied first, so a failed conversion leaves a valid empty string.
  out[0] = '\0';
  if (!text || !*text) return true;
  int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  std::vector<char> converted(static_cast<size_t>(needed));
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, converted.data(), needed, nullptr, nullptr) <= 0) {
    return false;
  }
  size_t length = CutAtCharacter(converted.data(), strlen(converted.data()), size - 1);
  memcpy(out, converted.data(), length);
  out[length] = '\0';
  return true;
}

std::wstring AnsiToWide(const char* text) {
  if (!text || !*text) return std::wstring();
  int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::vector<wchar_t> converted(static_cast<size_t>(needed));
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, converted.data(), needed) <= 0) return std::wstring();
  return std::wstring(converted.data());
}

}  // namespace launcher
