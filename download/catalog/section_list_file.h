// vmr::SectionListFile: a catalog text file of bracketed sections, each holding lines.
//
//   [Data\ui.pak]        <- section header: a trimmed line "[...]" of 3 or more bytes
//   12|0|0|1024|0|ui.pak <- lines of the section, stored trimmed of spaces
//
// Reading: lines are separated by any run of CR/LF; spaces (only) are trimmed; empty
// lines dropped; lines before the first header go to the section ""; a repeated header
// continues its section; a header without lines leaves no section. The text ends at
// the end of the file or at a zero byte. Writing: sections in byte order of their names,
// "[name]\r\n" then "line\r\n" for each line.
//
// Thread safety: Load, Set and Save take the object's reader-writer lock (writers are
// preferred over new readers); Get and GetAll take it shared. Once loaded an object is
// never reloaded. Save replaces the file atomically (temporary file in the same folder,
// then a rename over the old one), so a killed process leaves the old or the new file.
#pragma once
#include "download/catalog/rw_lock.h"

#include <map>
#include <string>
#include <vector>

namespace vmr {

using SectionMap = std::map<std::string, std::vector<std::string>>;

// Parses catalog text into `sections` (which is not cleared first).
void ParseSectionText(const char* text, size_t size, SectionMap& sections);

// The text Save writes for `sections`.
std::string FormatSectionText(const SectionMap& sections);

class SectionListFile {
 public:
  SectionListFile() = default;
  SectionListFile(const SectionListFile&) = delete;
  SectionListFile& operator=(const SectionListFile&) = delete;

  // True at once when already loaded (path ignored). Otherwise remembers `path` as the
  // file name even when the open fails; false leaves the object empty and not loaded.
  bool Load(const std::string& path);

  // First line of `section`; false when the section does not exist.
  bool Get(const std::string& section, std::string& line) const;
  // Copy of all lines of `section`; false when it does not exist.
  bool GetAll(const std::string& section, std::vector<std::string>& lines) const;

  // Replaces the first line of `section` (creating it with that line), then Save().
  void Set(const std::string& section, const std::string& line);

  // Writes the whole file; nothing when no file name is known. Callers of the engine
  // ignore the result (the in-memory catalog stays updated either way).
  bool Save();

  bool IsLoaded() const;
  std::string FileName() const;
  SectionMap Sections() const;  // a copy, for tools and tests

 private:
  mutable ReaderWriterLock m_lock;
  SectionMap m_sections;
  std::string m_fileName;
  bool m_bLoaded = false;
};

}  // namespace vmr
