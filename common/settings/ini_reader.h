// Portable INI reader that finds in a file's text what the private-profile functions
// (GetPrivateProfileStringA, ANSI code page 936) find in that file, so that a tool off
// Windows reads a setting exactly as the installation does. The rules, as Windows
// applies them:
// - lines end at CR, LF or CR LF; blanks (space, tab, VT, FF, Ctrl-Z) around names
//   and values are dropped; blank lines are skipped;
// - "[name]" starts a section; the name runs to the last ']' and the rest of the line
//   is ignored; lines before the first header belong to the section named "";
// - "name=value" adds a key; the value runs to the line end ("a=1 ; x" gives "1 ; x");
//   ';' and '#' start no comment: ";a=1" is the key ";a";
// - a line without '=' is a key without a value: it is reported missing and hides
//   later keys of its name;
// - a value in matching double or single quotes loses them; nothing else changes;
// - names match without regard to ASCII case; the first section and the first key of
//   a name win, so later duplicates are never seen; a NUL byte ends a name or value;
// - two-byte characters of code page 936 are never split or case-folded; a lead byte
//   without a valid trail byte becomes '?' together with the byte after it (not NUL).
// A file that starts with a UTF-8 or UTF-16 byte-order mark is Unicode to Windows,
// which returns its non-ASCII characters in code page 936. This reader gives the same
// for ASCII text; other characters stay UTF-8 bytes, or become '?' from UTF-16.
// Immutable after construction; lookups may run on any thread.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

class IniReader {
 public:
  explicit IniReader(std::string_view fileText);

  // The value of `key` in `section`; nullopt when the section or the key is missing
  // (an empty value is ""). Surrounding blanks of both names are ignored.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

 private:
  struct Key {
    std::string name;
    std::optional<std::string> value;  // nullopt: a line without '='
  };
  struct Section {
    std::string name;
    std::vector<Key> keys;
  };

  void AddLine(std::string_view line);
  bool SameName(std::string_view a, std::string_view b) const;

  bool m_doubleByte = true;  // code page 936 text rather than Unicode
  std::vector<Section> m_sections;
};

}  // namespace common
