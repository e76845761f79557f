#include "download/transfer/body_sink.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "common/fixed_text.h"
#include "common/log/pivotal_log.h"
#include "download/manifest/delta_lookup.h"
#include "download/transfer/http_reply.h"

namespace vmr {
namespace {

constexpr size_t kReplayStep = 524288;  // a kept part is read back in steps of this size
constexpr uint64_t kThreadedDeltaResult = uint64_t(4) << 20;
constexpr uint64_t kReadReferenceBelow = uint64_t(1) << 20;  // smaller delta references are read, not mapped

}  // namespace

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

bool BodySink::Replay(TemporaryFile& file, uint64_t bytes) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kReplayStep]);
  if (!buffer) return Fail("malloc size %d space failed!", static_cast<int>(kReplayStep));
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file.Handle(), start, nullptr, FILE_BEGIN)) return Fail("call ::ReadFile failed!");
  for (uint64_t done = 0; done < bytes;) {
    const size_t step = static_cast<size_t>(bytes - done < kReplayStep ? bytes - done : kReplayStep);
    if (!file.Read(buffer.get(), step)) return Fail("call ::ReadFile failed!");
    if (m_observer != nullptr) m_observer->OnServedBytes(buffer.get(), step);
    if (!Replayed(buffer.get(), step)) return false;
    done += step;
  }
  // Bytes past the kept ones (a write cut by the end of a process) are not the body's.
  return SetEndOfFile(file.Handle()) != FALSE || Fail("call ::SetEndOfFile failed!");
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

FileBodySink::~FileBodySink() {
  if (m_bKeep) m_file.Keep();
}

bool FileBodySink::OpenKept(const std::string& partPath, bool continuing, uint64_t expectedBytes) {
  DWORD systemError = 0;
  uint64_t kept = 0;
  // Not logged: a body that cannot be kept goes to a temporary file of its own.
  if (m_file.OpenKept(m_path, partPath, continuing, &kept, &systemError) != StoreResult::kOk)
    return Fail("Kept part %s not opened (%lu)!", partPath.c_str(), static_cast<unsigned long>(systemError));
  m_bKeep = true;
  if (!continuing) return true;
  if (kept < expectedBytes) return Fail("Kept part shorter than asked!");
  return Replay(m_file, expectedBytes);
}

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

DecodingBodySink::~DecodingBodySink() {
  if (m_servedCopy) m_servedCopy->Keep();
}

bool DecodingBodySink::KeepServed(const std::string& target, const std::string& partPath, bool continuing,
                                  uint64_t expectedBytes) {
  DWORD systemError = 0;
  uint64_t kept = 0;
  std::unique_ptr<TemporaryFile> copy(new TemporaryFile);
  if (copy->OpenKept(target, partPath, continuing, &kept, &systemError) != StoreResult::kOk)
    return Fail("Kept part %s not opened (%lu)!", partPath.c_str(), static_cast<unsigned long>(systemError));
  m_servedCopy = std::move(copy);
  if (!continuing) return true;
  if (kept < expectedBytes) return Fail("Kept part shorter than asked!");
  return Replay(*m_servedCopy, expectedBytes);
}

bool DecodingBodySink::Store(const uint8_t* data, size_t size) {
  if (!Decode(data, size)) return false;
  // A copy that cannot be written only ends the keeping: the body itself goes on.
  if (m_servedCopy && !m_servedCopy->Write(data, size)) m_servedCopy.reset();
  return true;
}

void DecodingBodySink::DropServedCopy() {
  if (m_servedCopy) m_servedCopy->Abandon();
  m_servedCopy.reset();
}

PackBodySink::PackBodySink(BodyObserver* observer, PackPlacement placement, const PackLimits& limits)
    : DecodingBodySink(observer), m_placement(std::move(placement)), m_decoder(*this, limits),
      m_requestedEntry(limits.requestedEntry) {}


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
  DropServedCopy();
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

DeltaBodySink::DeltaBodySink(BodyObserver* observer, DeltaTarget target)
    : DecodingBodySink(observer), m_target(std::move(target)),
      m_pipeline({[this](const uint8_t* data, size_t size) { return HashResult(data, size); },
                  [this](const uint8_t* data, size_t size) { return WriteResult(data, size); }}) {}

bool MappedReference::Open(const std::string& path, DWORD* systemError) {
  common::ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file.Valid() || !GetFileSizeEx(file.Get(), &size)) {
    *systemError = GetLastError();
    return false;
  }
  m_size = static_cast<uint64_t>(size.QuadPart);
  if (m_size == 0) return true;  // an empty file cannot be mapped; nothing to refer to
  if (m_size < kReadReferenceBelow) {
    m_bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_size)]);
    DWORD read = 0;
    if (m_bytes && ReadFile(file.Get(), m_bytes.get(), static_cast<DWORD>(m_size), &read, nullptr) && read == m_size)
      return true;
    *systemError = m_bytes ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
    m_bytes.reset();
    return false;
  }
  m_mapping.Reset(CreateFileMappingA(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!m_mapping.Valid()) {
    *systemError = GetLastError();
    return false;
  }
  return true;  // the mapping keeps the file open; its handle may go
}

void MappedReference::Close() {
  m_view.Reset();
  m_mapping.Reset();
  m_bytes.reset();
}

const uint8_t* MappedReference::View(uint64_t offset, size_t length) {
  m_view.Reset();  // the previous window goes first: one is held at a time
  if (offset > m_size || length > m_size - offset) return nullptr;
  if (m_bytes) return m_bytes.get() + offset;
  if (!m_mapping.Valid()) return nullptr;
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  // A view starts on the allocation granularity.
  const uint64_t start = offset - offset % system.dwAllocationGranularity;
  const uint64_t span = offset - start + length;
  m_view.Reset(MapViewOfFile(m_mapping.Get(), FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                             static_cast<DWORD>(start), static_cast<SIZE_T>(span)));
  if (!m_view.Valid()) return nullptr;
  return static_cast<const uint8_t*>(m_view.Get()) + (offset - start);
}

bool DeltaBodySink::Open() {
  DWORD systemError = 0;
  if (!m_reference.Open(m_target.path, &systemError))
    return Fail("Delta reference %s not read (%lu)!", m_target.path.c_str(), static_cast<unsigned long>(systemError));
  if (m_reference.Size() >= kMaxDeltaFileSize) return Fail("Delta reference too large!");
  const DeltaResult begun = m_decoder.Begin(m_reference, m_target.resultSize, *this);
  if (begun != DeltaResult::kOk) return Judge(begun);
  // A short result is hashed and written as it comes: threads would cost more than they give.
  if (!m_pipeline.Start(m_target.resultSize >= kThreadedDeltaResult)) return Judge(DeltaResult::kOutOfMemory);
  if (m_result.Open(m_target.path, &systemError) != StoreResult::kOk) return FailCreate(systemError, m_target.path);
  return true;
}

bool DeltaBodySink::OnResultBytes(const uint8_t* data, size_t size) {
  Unpacked(data, size);
  return m_pipeline.Push(data, size) || FailStoring();
}

bool DeltaBodySink::HashResult(const uint8_t* data, size_t size) {
  m_resultHash.Update(data, size);
  return true;
}

bool DeltaBodySink::WriteResult(const uint8_t* data, size_t size) {
  if (m_result.Write(data, size)) return true;
  m_writeError = m_result.WriteError();
  return false;
}

// After the pipeline refused: its thread no longer touches the result.
bool DeltaBodySink::FailStoring() {
  m_result.Abandon();
  return FailWrite(m_writeError);
}

bool DeltaBodySink::Finish() {
  if (!Judge(m_decoder.Finish())) return false;
  if (!m_pipeline.Finish()) return FailStoring();
  if (m_resultHash.Finish() != m_target.resultDigest) {
    m_bContentRejected = true;
    return Fail("Delta result differs from the manifest!");
  }
  m_reference.Close();  // not needed any more (and the file may now be replaced)
  return true;
}

bool DeltaBodySink::Commit() {
  DWORD systemError = 0;
  switch (m_result.Commit(&systemError)) {
    case StoreResult::kOk: break;
    case StoreResult::kCreateFailed: return FailCreate(systemError, m_target.path);
    case StoreResult::kWriteFailed: return FailWrite(systemError);
  }
  DropServedCopy();
  return true;
}

bool DeltaBodySink::Judge(DeltaResult result) {
  // The served bytes themselves are at fault, not this machine's memory or files.
  m_bContentRejected = result != DeltaResult::kOk && result != DeltaResult::kOutOfMemory &&
                       result != DeltaResult::kOutputFailed && result != DeltaResult::kReferenceFailed;
  switch (result) {
    case DeltaResult::kOk: return true;
    case DeltaResult::kOutputFailed: return false;  // the write's own text is set
    case DeltaResult::kOutOfMemory: return Fail("Delta decoder: out of memory!");
    case DeltaResult::kReferenceFailed:
      return Fail("Delta reference %s not read (%lu)!", m_target.path.c_str(), static_cast<unsigned long>(GetLastError()));
    default: return Fail("Delta not applied: %s!", DeltaResultText(result));
  }
}

}  // namespace vmr
