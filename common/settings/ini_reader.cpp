#include "common/settings/ini_reader.h"

#include "common/text_trim.h"

namespace common {

namespace {

// What the private-profile functions count as blanks around names and values.
constexpr std::string_view kProfileBlanks = " \t\v\f\x1a";

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); }

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text as the conversion from code page 936 leaves it: a lead byte without a
// valid trail byte turns into '?' and swallows the next byte, a line end included.
std::string NormalizeCodePage936(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsLeadByte(static_cast<unsigned char>(text[i]))) {
      out += text[i];
    } else if (i + 1 < text.size() && IsTrailByte(static_cast<unsigned char>(text[i + 1]))) {
      out += text.substr(i, 2);
      ++i;
    } else {
      out += '?';
      if (i + 1 < text.size() && text[i + 1] != '\0') ++i;
    }
  }
  return out;
}

// UTF-16 text after its byte-order mark: ASCII kept, other characters as '?'.
std::string NarrowUtf16(std::string_view text, bool bigEndian) {
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    unsigned first = static_cast<unsigned char>(text[i]);
    unsigned second = static_cast<unsigned char>(text[i + 1]);
    unsigned unit = bigEndian ? first << 8 | second : second << 8 | first;
    out += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Names and values end at a NUL byte, as the C strings they are on Windows.
std::string_view CutAtNul(std::string_view text) { return text.substr(0, text.find('\0')); }

std::string Name(std::string_view text) {
  return std::string(CutAtNul(TrimView(text, kProfileBlanks)));
}

std::string Value(std::string_view text) {
  std::string_view value = CutAtNul(TrimView(text, kProfileBlanks));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

}  // namespace

IniReader::IniReader(std::string_view fileText) {
  std::string text;
  if (StartsWith(fileText, "\xEF\xBB\xBF")) {
    text = fileText.substr(3);
    m_doubleByte = false;
  } else if (StartsWith(fileText, "\xFF\xFE") || StartsWith(fileText, "\xFE\xFF")) {
    text = NarrowUtf16(fileText.substr(2), fileText[0] == '\xFE');
    m_doubleByte = false;
  } else {
    text = NormalizeCodePage936(fileText);
  }

  m_sections.emplace_back();  // the keys before the first header
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    AddLine(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
}

void IniReader::AddLine(std::string_view line) {
  line = TrimView(line, kProfileBlanks);
  if (line.empty()) return;
  if (line.front() == '[') {
    // The last ']' that is not the second byte of a two-byte character.
    size_t close = std::string_view::npos;
    for (size_t i = 1; i < line.size(); ++i) {
      if (m_doubleByte && IsLeadByte(static_cast<unsigned char>(line[i]))) {
        ++i;
      } else if (line[i] == ']') {
        close = i;
      }
    }
    if (close != std::string_view::npos) {
      m_sections.push_back(Section{Name(line.substr(1, close - 1)), {}});
      return;
    }
  }
  // '=' is never the second byte of a two-byte character.
  size_t equals = line.find('=');
  Key key;
  key.name = Name(line.substr(0, equals));
  if (equals != std::string_view::npos) key.value = Value(line.substr(equals + 1));
  m_sections.back().keys.push_back(std::move(key));
}

bool IniReader::SameName(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (m_doubleByte && IsLeadByte(static_cast<unsigned char>(a[i]))) {
      if (a.substr(i, 2) != b.substr(i, 2)) return false;  // compared exactly
      ++i;
    } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> IniReader::Find(std::string_view section, std::string_view key) const {
  section = TrimView(section, kProfileBlanks);
  key = TrimView(key, kProfileBlanks);
  for (const Section& candidate : m_sections) {
    if (!SameName(candidate.name, section)) continue;
    for (const Key& entry : candidate.keys) {
      if (SameName(entry.name, key)) return entry.value;
    }
    return std::nullopt;  // a later section of the same name is never read
  }
  return std::nullopt;
}

}  // namespace common
