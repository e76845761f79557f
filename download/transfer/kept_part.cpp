/*
 * Ties a partial body on disk to the text record that says what it belongs to, and decides whether
 * the two may be used again. Prepare must come first, since it fixes the part's path, from which
 * the record's path is derived; until then the other calls do nothing or report zero or false. A
 * new body goes through Begin, then WriteRecord, and ends in Finished or Discard. A part without a
 * readable, matching record counts as no part at all.
 */
#include "download/transfer/kept_part.h"

#include <windows.h>

#include "common/win_handle.h"
#include "download/transfer/file_store.h"

namespace vmr {
namespace {

constexpr DWORD kMaxRecordBytes = 32768;  // a URL of 8 KiB and the rest fit easily

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

bool ReadRecordText(const std::string& path, std::string* text) {
  common::ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  char buffer[kMaxRecordBytes];
  DWORD read = 0;
  // A completely filled buffer may hold only the start of a longer file, so it is refused rather
  // than parsed as a cut record.
  if (!ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) || read == sizeof buffer) return false;
  text->assign(buffer, read);
  return true;
}

bool FileSize(const std::string& path, uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

}  // namespace

void KeptPart::Prepare(const std::string& target, const KeptPartRecord& wanted) {
  m_target = target;
  m_wanted = wanted;
  m_record = KeptPartRecord();
  m_partPath = TemporaryPathWithId(FolderOf(target), KeptPartId(target));
}

bool KeptPart::ReadContinuable(KeptPartRecord* kept, uint64_t* bytes) const {
  std::string text;
  // The checks run from record to part, and both outputs may be partly filled when the result is
  // false. A part as long as the served body is refused too: with 5,000,000 bytes of 5,000,000
  // there is no rest left to ask for.
  return ReadRecordText(KeptRecordPath(m_partPath), &text) && ParseKeptPartRecord(text, kept) &&
         KeptPartMatches(*kept, m_wanted) && FileSize(m_partPath, bytes) && *bytes > 0 && *bytes < kept->servedSize;
}

uint64_t KeptPart::ResumableBytes() {
  if (!Prepared()) return 0;
  if (GetFileAttributesA(KeptRecordPath(m_partPath).c_str()) == INVALID_FILE_ATTRIBUTES) return 0;  // the usual case
  KeptPartRecord kept;
  uint64_t bytes = 0;
  if (ReadContinuable(&kept, &bytes)) {
    // The record read from disk is taken over, not the wanted one, because it holds the served
    // size and the validators that the range request and its verdict need.
    m_record = kept;
    return bytes;
  }
  Discard();
  return 0;
}

uint64_t KeptPart::KeptBytes() const {
  if (!Prepared()) return 0;
  if (GetFileAttributesA(KeptRecordPath(m_partPath).c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  KeptPartRecord kept;
  uint64_t bytes = 0;
  return ReadContinuable(&kept, &bytes) ? bytes : 0;
}

bool KeptPart::Begin(uint64_t servedSize, const std::string& etag, const std::string& lastModified) {
  if (!Prepared()) return false;
  // URL, digest and packing come from the request; size and validators come from the answer that
  // has just begun.
  KeptPartRecord record = m_wanted;
  record.servedSize = servedSize;
  record.etag = etag;
  record.lastModified = lastModified;
  // Whatever was kept before belongs to another body now: its record goes first, so
  // its bytes are never taken for the new body's.
  RemoveRecord();
  if (!BodyMayBeKept(record)) return false;
  // This has to follow RemoveRecord, which clears m_record; when the body may not be kept, the
  // record therefore stays empty.
  m_record = record;
  return true;
}

bool KeptPart::WriteRecord() {
  const std::string text = FormatKeptPartRecord(m_record);
  DWORD systemError = 0;
  // The text is empty when a value holds a line break; nothing is written then and the caller gets
  // false.
  return !text.empty() && StoreFileReplacing(KeptRecordPath(m_partPath).c_str(), text.data(), text.size(),
                                             &systemError) == StoreResult::kOk;
}

void KeptPart::Discard() {
  if (!Prepared()) return;
  // The record goes before the part: if the run ends between the two deletions, the bytes left
  // behind have no record and are not continued.
  RemoveRecord();
  DeleteFileA(m_partPath.c_str());  // only ever our own file
}

void KeptPart::Finished() { RemoveRecord(); }

void KeptPart::RemoveRecord() {
  if (!Prepared()) return;
  DeleteFileA(KeptRecordPath(m_partPath).c_str());
  m_record = KeptPartRecord();
}

}  // namespace vmr
