/*
 * Parses a catalog into a sorted map, serves it under a reader-writer lock and writes it back in
 * batches. Set and DropAndSave raise m_nUnsaved; Set leaves the write to the thread in WriterLoop,
 * while DropAndSave, Save and SaveUnsaved write on the calling thread. All of them end in
 * WriteSnapshot, which takes m_lock itself and alone lowers the count, so its callers hold
 * m_writeMutex but not m_lock.
 */
#include "download/catalog/section_list_file.h"

#include "download/catalog/catalog_file_io.h"
#include "download/manifest/manifest.h"

#include <cstring>
#include <exception>
#include <memory>
#include <unordered_set>

namespace vmr {
namespace {

void TrimSpaces(const char*& begin, const char*& end) {
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
}

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

}  // namespace

void ParseSectionText(const char* text, size_t size, SectionMap& sections) {
  const void* zero = memchr(text, 0, size);
  const char* end = zero ? static_cast<const char*>(zero) : text + size;
  std::string current;
  const char* p = text;
  while (p < end) {
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
    const char* begin = p;
    const char* stop = lineEnd;
    p = lineEnd;
    while (p < end && (*p == '\r' || *p == '\n')) ++p;

    TrimSpaces(begin, stop);
    size_t length = size_t(stop - begin);
    if (length == 0) continue;
    if (length >= 3 && begin[0] == '[' && stop[-1] == ']') {
      current.assign(begin + 1, length - 2);
      continue;
    }
    sections[current].emplace_back(begin, length);
  }
}

std::string FormatSectionText(const SectionMap& sections) {
  std::string text;
  for (const auto& section : sections) {
    text += '[';
    text += section.first;
    text += "]\r\n";
    for (const std::string& line : section.second) {
      text += line;
      text += "\r\n";
    }
  }
  return text;
}

bool SectionListFile::Load(const std::string& path) {
  ExclusiveLock guard(m_lock);
  if (m_bLoaded) return true;
  // Set before the open, so that a catalog whose file does not exist yet can still be written by
  // WriteSnapshot.
  m_fileName = path;
  FileHandle file(OpenCatalogFile(path, "rb"));
  if (!file) return false;
  // One read of the whole file; a file that cannot be sized reads as empty.
  std::string text;
  if (fseek(file.get(), 0, SEEK_END) == 0) {
    long size = ftell(file.get());
    if (size > 0 && fseek(file.get(), 0, SEEK_SET) == 0) {
      try {
        text.resize(size_t(size));
      } catch (const std::exception&) {
        return false;  // larger than memory: treated like a file that cannot be opened
      }
      // Cut to the count really read, so a short read leaves no zero padding in the text.
      text.resize(fread(&text[0], 1, text.size(), file.get()));
    }
  }
  m_bLoaded = true;
  m_lastWrite = Clock::now();
  ParseSectionText(text.data(), text.size(), m_sections);
  return true;
}

bool SectionListFile::Get(const std::string& section, std::string& line) const {
  SharedLock guard(m_lock);
  auto found = m_sections.find(section);
  if (found == m_sections.end() || found->second.empty()) return false;
  line = found->second.front();
  return true;
}

bool SectionListFile::GetAll(const std::string& section, std::vector<std::string>& lines) const {
  SharedLock guard(m_lock);
  auto found = m_sections.find(section);
  if (found == m_sections.end()) return false;
  lines = found->second;
  return true;
}

SectionListFile::~SectionListFile() {
  // The thread exists only after a first Set.
  if (!m_writer.joinable()) return;
  {
    // The flag changes under the mutex the writer holds between testing it and sleeping; otherwise
    // the wake could be missed and join would hang.
    std::lock_guard<std::mutex> signal(m_signalMutex);
    m_bStopWriter = true;
  }
  m_wake.notify_one();
  m_writer.join();
}

void SectionListFile::Set(const std::string& section, const std::string& line) {
  bool wake;
  {
    ExclusiveLock guard(m_lock);
    std::vector<std::string>& lines = m_sections[section];
    if (lines.empty())
      lines.push_back(line);
    else
      lines.front() = line;
    ++m_nUnsaved;
    // The first unsaved record starts the writer's clock; a full batch is written now.
    wake = m_nUnsaved == 1 || m_nUnsaved >= m_batch.records;
  }
  std::call_once(m_writerStarted, [this] { m_writer = std::thread(&SectionListFile::WriterLoop, this); });
  // m_lock must be released by now: the writer takes it in BatchDue while holding m_signalMutex,
  // so the opposite nesting could deadlock. Passing through m_signalMutex keeps the notification
  // from falling between the writer's check and its wait.
  if (!wake) return;
  { std::lock_guard<std::mutex> signal(m_signalMutex); }  // the writer is waiting, or about to look
  m_wake.notify_one();
}

// With the default batch, 256 unsaved records are due at once and fewer wait until 1000 ms after
// m_lastWrite; a single record set 5 s after the last write is therefore due immediately. After a
// failed write even a full batch waits for the interval.
bool SectionListFile::BatchDue(Clock::time_point& next) const {
  SharedLock guard(m_lock);
  next = Clock::time_point::max();
  if (m_nUnsaved == 0) return false;
  if (m_nUnsaved >= m_batch.records && !m_bWriteFailed) return true;
  next = m_lastWrite + m_batch.interval;
  return Clock::now() >= next;
}

void SectionListFile::WriterLoop() {
  std::unique_lock<std::mutex> signal(m_signalMutex);
  while (!m_bStopWriter) {
    Clock::time_point next;
    if (BatchDue(next)) {
      // Released during the disk write so that Set can signal without waiting for it. A wake sent
      // meanwhile is not lost, because the loop tests the stop flag and BatchDue again before
      // sleeping.
      signal.unlock();
      {
        std::lock_guard<std::mutex> writer(m_writeMutex);
        WriteSnapshot();
      }
      signal.lock();
    } else if (next == Clock::time_point::max()) {
      m_wake.wait(signal);
    } else {
      m_wake.wait_until(signal, next);
    }
  }
}

bool SectionListFile::DropAndSave(const std::vector<std::string>& sections) {
  int dropped = 0;
  {
    std::unordered_set<std::string> folded;
    for (const std::string& section : sections) folded.insert(FoldPathCase(section));
    ExclusiveLock guard(m_lock);
    for (auto it = m_sections.begin(); it != m_sections.end();) {
      if (folded.count(FoldPathCase(it->first)) != 0) {
        it = m_sections.erase(it);
        ++dropped;
      } else {
        ++it;
      }
    }
    // Dropped sections count as unsaved records, so after a failed write SaveUnsaved still finds
    // something to write.
    m_nUnsaved += dropped;
  }
  // Runs after the exclusive lock's scope has ended, since WriteSnapshot takes the non-recursive
  // m_lock again.
  return dropped == 0 || Save();
}

bool SectionListFile::Save() {
  std::lock_guard<std::mutex> writer(m_writeMutex);
  return WriteSnapshot();
}

bool SectionListFile::SaveUnsaved() {
  std::lock_guard<std::mutex> writer(m_writeMutex);
  // Tested with m_writeMutex held: a write in progress finishes first, and its records are already
  // subtracted.
  if (UnsavedRecords() == 0) return true;
  return WriteSnapshot();
}

// m_writeMutex has to span both the copy and the replacement; otherwise an older text could
// overwrite a newer one and the same records could be subtracted twice.
bool SectionListFile::WriteSnapshot() {
  std::string fileName, text;
  int records;
  {
    SharedLock guard(m_lock);
    if (m_fileName.empty()) return false;
    fileName = m_fileName;
    text = FormatSectionText(m_sections);
    records = m_nUnsaved;
  }
  bool written = ReplaceFileAtomically(fileName, text);
  ExclusiveLock guard(m_lock);
  // A failed write is tried again once the interval has passed, not at once.
  m_lastWrite = Clock::now();
  m_bWriteFailed = !written;
  // Subtracts only what the snapshot held: with 256 records copied and 3 more set during the
  // write, 259 - 256 leaves 3 unsaved.
  if (written) m_nUnsaved -= records;
  return written;
}

void SectionListFile::SetSaveBatch(const SaveBatch& batch) {
  ExclusiveLock guard(m_lock);
  m_batch = batch;
}

int SectionListFile::UnsavedRecords() const {
  SharedLock guard(m_lock);
  return m_nUnsaved;
}

bool SectionListFile::IsLoaded() const {
  SharedLock guard(m_lock);
  return m_bLoaded;
}

std::string SectionListFile::FileName() const {
  SharedLock guard(m_lock);
  return m_fileName;
}

SectionMap SectionListFile::Sections() const {
  SharedLock guard(m_lock);
  // Copied before the guard is released, so the caller gets one consistent state.
  return m_sections;
}

}  // namespace vmr
