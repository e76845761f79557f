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
// Saving: Set changes the memory at once and leaves the file to a writer thread of the
// object, which writes in batches (see SaveBatch); Save and SaveUnsaved write at once on
// the caller's thread. Each write replaces the file atomically (temporary file in the
// same folder, then a rename over the old one), so a killed process leaves the old or
// the new file, and loses at most the records set since the last write.
//
// Thread safety: every call may come from any thread. The reader-writer lock guards the
// memory (writers are preferred over new readers); a write formats the text under the
// shared lock and writes the file outside it, so a caller of Set never waits for the
// disk, whatever locks it holds. Writes are serialised by a second lock. Once loaded an
// object is never reloaded. The writer thread starts with the first Set and ends with
// the object, without writing what is still unsaved (call SaveUnsaved first).
#pragma once
#include "download/catalog/rw_lock.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vmr {

using SectionMap = std::map<std::string, std::vector<std::string>>;

// Parses catalog text into `sections` (which is not cleared first).
void ParseSectionText(const char* text, size_t size, SectionMap& sections);

// The text Save writes for `sections`.
std::string FormatSectionText(const SectionMap& sections);

// When the writer thread writes the file: once `records` records are unsaved, or once
// records are unsaved and `interval` has passed since the last write (or the load).
struct SaveBatch {
  int records = 256;
  std::chrono::milliseconds interval{1000};
};

class SectionListFile {
 public:
  SectionListFile() = default;
  ~SectionListFile();
  SectionListFile(const SectionListFile&) = delete;
  SectionListFile& operator=(const SectionListFile&) = delete;

  // True at once when already loaded (path ignored). Otherwise remembers `path` as the
  // file name even when the open fails; false leaves the object empty and not loaded.
  bool Load(const std::string& path);

  // First line of `section`; false when the section does not exist.
  bool Get(const std::string& section, std::string& line) const;
  // Copy of all lines of `section`; false when it does not exist.
  bool GetAll(const std::string& section, std::vector<std::string>& lines) const;

  // Replaces the first line of `section` (creating it with that line); the writer thread
  // writes the file when the batch is due.
  void Set(const std::string& section, const std::string& line);

  // Drops the sections named (those that exist), whatever their letter case: a catalog
  // of file names holds one file under any spelling, as Windows compares names. When any
  // was dropped, writes the file at once. True when nothing needed writing or the write
  // succeeded.
  bool DropAndSave(const std::vector<std::string>& sections);

  // Writes the whole file now; nothing when no file name is known. Callers of the engine
  // ignore the result (the in-memory catalog stays updated either way).
  bool Save();
  // Save() when records are unsaved (true when there are none): the end of a stopped
  // or failed run, so that what is on disk is recorded.
  bool SaveUnsaved();

  void SetSaveBatch(const SaveBatch& batch);
  int UnsavedRecords() const;

  bool IsLoaded() const;
  std::string FileName() const;
  SectionMap Sections() const;  // a copy, for tools and tests

 private:
  using Clock = std::chrono::steady_clock;

  bool WriteSnapshot();  // caller holds m_writeMutex
  void WriterLoop();
  // Whether the batch is due now; else when it will be (max() when nothing is unsaved).
  bool BatchDue(Clock::time_point& next) const;

  mutable ReaderWriterLock m_lock;  // guards the members below it
  SectionMap m_sections;
  std::string m_fileName;
  bool m_bLoaded = false;
  int m_nUnsaved = 0;  // records set since the last successful write
  bool m_bWriteFailed = false;  // then the next try waits for the interval
  Clock::time_point m_lastWrite = Clock::now();  // of the last write attempt or the load
  SaveBatch m_batch;

  std::mutex m_writeMutex;  // one write of the file at a time

  // The writer thread sleeps on m_wake under m_signalMutex; Set wakes it.
  std::mutex m_signalMutex;
  std::condition_variable m_wake;
  bool m_bStopWriter = false;  // guarded by m_signalMutex
  std::once_flag m_writerStarted;
  std::thread m_writer;
};

}  // namespace vmr
