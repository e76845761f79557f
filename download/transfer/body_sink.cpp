#include "download/transfer/body_sink.h"

#include <cstdarg>
#include <cstdio>

#include "common/fixed_text.h"
#include "common/log/pivotal_log.h"
#include "download/transfer/http_reply.h"

namespace vmr {

bool BodySink::Fail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(m_errorText, sizeof m_errorText, format, arguments);
  va_end(arguments);
  return false;
}

bool BodySink::FailCreate(DWORD systemError, const std::string& path) {
  LogCreateFailure(systemError, path.c_str());
  return Fail("CreateFile file %s failed!", path.c_str());
}

bool BodySink::FailWrite(DWORD systemError) {
  if (IsDiskFullError(systemError)) {
    m_bDiskFull = true;
    return Fail("call ::WriteFile failed, the disk is full! (error=[%lu])", static_cast<unsigned long>(systemError));
  }
  return Fail("call ::WriteFile failed!");
}

FileBodySink::FileBodySink(BodyObserver* observer, std::string path)
    : BodySink(observer), m_path(std::move(path)) {}

bool FileBodySink::Open() {
  DWORD systemError = 0;
  if (m_file.Open(m_path, &systemError) != StoreResult::kOk) return FailCreate(systemError, m_path);
  return true;
}

bool FileBodySink::Store(const uint8_t* data, size_t size) {
  if (!m_file.Write(data, size)) {
    m_file.Abandon();
    return FailWrite(m_file.WriteError());
  }
  return true;
}

bool FileBodySink::Commit() {
  DWORD systemError = 0;
  switch (m_file.Commit(&systemError)) {
    case StoreResult::kOk: return true;
    case StoreResult::kCreateFailed: return FailCreate(systemError, m_path);
    case StoreResult::kWriteFailed: return FailWrite(systemError);
  }
  return false;
}

PackBodySink::PackBodySink(BodyObserver* observer, PackPlacement placement, const PackLimits& limits)
    : BodySink(observer), m_placement(std::move(placement)), m_decoder(*this, limits),
      m_requestedEntry(limits.requestedEntry) {}

bool PackBodySink::Store(const uint8_t* data, size_t size) { return Judge(m_decoder.Feed(data, size)); }

bool PackBodySink::Finish() { return Judge(m_decoder.Finish()); }

// A rename that fails leaves the entries before it in place: the transfer fails and
// is not recorded, so the next run fetches the pack again.
bool PackBodySink::Commit() {
  for (std::unique_ptr<TemporaryFile>& entry : m_finishedEntries) {
    DWORD systemError = 0;
    const std::string target = entry->Target();
    switch (entry->Commit(&systemError)) {
      case StoreResult::kOk: break;
      case StoreResult::kCreateFailed: return FailCreate(systemError, target);
      case StoreResult::kWriteFailed: return FailWrite(systemError);
    }
  }
  m_finishedEntries.clear();
  return true;
}

bool PackBodySink::Judge(PackResult result) {
  // The served bytes themselves are at fault, not this machine's memory or files.
  m_bContentRejected = result != kPackOk && result != kPackSinkFailed && result != kPackOutOfMemory;
  switch (result) {
    case kPackOk: return true;
    case kPackSinkFailed: return false;  // the entry's own text is set
    case kPackOutOfMemory:
    case kPackTooLarge:
    case kPackDictionaryTooLarge:
      return Fail("malloc size %d space failed!", static_cast<int>(m_decoder.UnpackedSize()));
    case kPackSizeMismatch:
      m_bSizeMismatch = true;
      return Fail("Unpacked size differs from the catalog!");
    case kPackEntryCount:
    case kPackWrongEntry:
      // A pack is one requested file: anything else in it would be written unasked.
      common::PivotalLogf(common::kPivotalLongLine, "=>[error]: pack refused (%s): %s\n",
                          PackResultName(result), m_requestedEntry.c_str());
      return Fail("Pack is not the requested file!");
    default:
      return Fail("Uncompress failed!");
  }
}

bool PackBodySink::OnEntryBegin(const PackEntry& entry) {
  m_entryPath = m_placement.dataDir + "\\" + entry.relativePath;
  // A name leading out of the data directory, or one that does not fit a path.
  if (!entry.safePath) return FailCreate(ERROR_INVALID_NAME, m_entryPath);
  const ProtectedKind kind = ProtectedFileKind(entry.relativePath, m_placement.folder, m_placement.phase);
  if (kind != ProtectedKind::kNone) {
    // Worded as the refusal of a catalog entry.
    common::PivotalLogf(common::kPivotalLongLine, "=>[error]: resource entry refused (%s): %s\n",
                        ProtectedKindText(kind), entry.relativePath.c_str());
    return Fail("Protected file %s refused!", m_entryPath.c_str());
  }
  if (m_entryPath.size() >= kLocalPathSize) return FailCreate(ERROR_FILENAME_EXCED_RANGE, m_entryPath);
  if (!MakeDirs(m_entryPath.c_str())) {
    LogCreateFailure(GetLastError(), m_entryPath.c_str());
    return Fail("CreateDirectory failed!");
  }
  DWORD systemError = 0;
  m_entryFile.reset(new TemporaryFile);
  if (m_entryFile->Open(m_entryPath, &systemError) != StoreResult::kOk)
    return FailCreate(systemError, m_entryPath);
  return true;
}

bool PackBodySink::OnEntryData(const uint8_t* data, size_t size) {
  if (m_entryFile->Write(data, size)) return true;
  const DWORD systemError = m_entryFile->WriteError();
  m_entryFile->Abandon();
  return FailWrite(systemError);
}

// The entry waits, still open, for the verdict on the whole body.
bool PackBodySink::OnEntryEnd() {
  m_finishedEntries.push_back(std::move(m_entryFile));
  return true;
}

}  // namespace vmr
