#include "download/transfer/file_store.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <set>

#include "common/log/pivotal_log.h"
#include "download/transfer/http_reply.h"

namespace vmr {
namespace {

using common::ScopedHandle;

constexpr int kTemporaryNameTries = 16;

std::mutex& CallsLock() {
  static std::mutex* lock = new std::mutex;  // lives to the process's end
  return *lock;
}

FileStoreCalls& InstalledCalls() {
  static FileStoreCalls* calls = new FileStoreCalls;
  return *calls;
}

FileStoreCalls CurrentCalls() {
  std::lock_guard<std::mutex> hold(CallsLock());
  FileStoreCalls calls = InstalledCalls();
  if (calls.renameOpenFile == nullptr) calls.renameOpenFile = RenameOpenFile;
  return calls;
}

std::atomic<uint64_t> g_flushedFiles{0};
std::atomic<uint64_t> g_flushMicroseconds{0};

uint64_t MicrosecondsNow() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart / frequency * 1000000 + now.QuadPart % frequency * 1000000 / frequency);
}

// The file's bytes reach the disk before anything can record it: its rename and,
// after Commit, the catalog batch that names it.
bool FlushTimed(const FileStoreCalls& calls, HANDLE file) {
  const uint64_t start = MicrosecondsNow();
  const bool flushed = calls.flushFile(file) != FALSE;
  g_flushMicroseconds += MicrosecondsNow() - start;
  ++g_flushedFiles;
  return flushed;
}

// A file where a folder must go is no folder: its attributes are read without the
// prefix's closing backslash (with it, a file's name may not be found at all).
bool IsFolder(const char* prefix) {
  std::string path = prefix;
  if (path.size() > 3 && path.back() == '\\') path.pop_back();
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateFolderIfMissing(const char* prefix, void*) {
  if (IsFolder(prefix)) return true;
  return CreateDirectoryA(prefix, nullptr) != FALSE || (GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(prefix));
}

// Folder part of `path` ("." when it has none).
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return ".";
  return path.substr(0, cut == 0 ? 1 : cut);
}

// Sweeps `folder` the first time this process writes into it. The lock is held through
// the sweep: a file of ours closed just before its rename must not be taken for stale.
void SweepOnce(const std::string& folder) {
  static std::mutex* lock = new std::mutex;  // both live to the process's end
  static std::set<std::string>* swept = new std::set<std::string>;
  std::string key = folder;  // one folder, however it is spelled
  for (char& c : key) c = (c == '/') ? '\\' : static_cast<char>(tolower(static_cast<unsigned char>(c)));
  std::lock_guard<std::mutex> hold(*lock);
  if (swept->insert(key).second) SweepTemporaryFiles(folder);
}

// A temporary name beside a file of `folder` stays within MAX_PATH.
bool TemporaryNameFits(const std::string& folder) {
  return folder.size() + 1 + strlen(kTemporaryPrefix) + kTemporaryDigits + strlen(kTemporarySuffix) < MAX_PATH;
}

std::string NewTemporaryName(const std::string& folder) {
  static LONG counter = 0;
  const DWORD unique = (GetCurrentProcessId() << 16) ^ (GetTickCount() << 4) ^
                       static_cast<DWORD>(InterlockedIncrement(&counter));
  return TemporaryPathWithId(folder, unique);
}

}  // namespace

bool IsDiskFullError(DWORD systemError) {
  return systemError == ERROR_DISK_FULL || systemError == ERROR_HANDLE_DISK_FULL;
}

FileStoreCalls SetFileStoreCalls(const FileStoreCalls& calls) {
  std::lock_guard<std::mutex> hold(CallsLock());
  const FileStoreCalls before = InstalledCalls();
  InstalledCalls() = calls;
  return before;
}

FlushTotals FileFlushTotals() {
  FlushTotals totals;
  totals.files = g_flushedFiles.load();
  totals.microseconds = g_flushMicroseconds.load();
  return totals;
}

void LogCreateFailure(DWORD systemError, const char* path) {
  common::PivotalLogf(common::kPivotalLongLine,
                      "=>[error]: game resource file write failed, the errorid = [%d].\n",
                      static_cast<int>(systemError));
  common::PivotalLogf(common::kPivotalLongLine, "File: %s\n", path);
}

bool MakeDirs(const char* path) {
  // Most files go into a folder that already exists: one look-up at the deepest level
  // then stands for one per level.
  std::string deepest;
  const bool walked = ForEachFolderPrefix(
      path,
      [](const char* prefix, void* context) {
        static_cast<std::string*>(context)->assign(prefix);
        return true;
      },
      &deepest);
  if (walked && !deepest.empty() && IsFolder(deepest.c_str())) return true;
  return ForEachFolderPrefix(path, CreateFolderIfMissing, nullptr);
}

// Records of kept parts whose part is gone (a run ended between putting the body in
// place and removing its record).
static void SweepOrphanRecords(const std::string& folder) {
  WIN32_FIND_DATAA found;
  const std::string pattern = KeptRecordPath(folder + "\\" + kTemporaryPrefix + "*" + kTemporarySuffix);
  common::ScopedFindHandle search(FindFirstFileA(pattern.c_str(), &found));
  if (!search) return;
  do {
    const std::string record = folder + "\\" + found.cFileName;
    const std::string part = record.substr(0, record.size() - KeptRecordPath("").size());
    if (!IsTemporaryFileName(part.substr(folder.size() + 1).c_str())) continue;
    if (GetFileAttributesA(part.c_str()) == INVALID_FILE_ATTRIBUTES) DeleteFileA(record.c_str());
  } while (FindNextFileA(search.Get(), &found));
}

int SweepTemporaryFiles(const std::string& folder) {
  WIN32_FIND_DATAA found;
  const std::string pattern = folder + "\\" + kTemporaryPrefix + "*" + kTemporarySuffix;
  common::ScopedFindHandle search(FindFirstFileA(pattern.c_str(), &found));
  if (!search) return 0;
  int removed = 0;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (!IsTemporaryFileName(found.cFileName)) continue;
    const std::string path = folder + "\\" + found.cFileName;
    if (GetFileAttributesA(KeptRecordPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) continue;  // kept for a resume
    // A live one is open without sharing: the delete fails and it stays.
    if (DeleteFileA((folder + "\\" + found.cFileName).c_str())) ++removed;
  } while (FindNextFileA(search.Get(), &found));
  SweepOrphanRecords(folder);
  return removed;
}

std::string TemporaryPathWithId(const std::string& folder, uint32_t id) {
  char name[32];
  snprintf(name, sizeof name, "%s%08lx%s", kTemporaryPrefix, static_cast<unsigned long>(id), kTemporarySuffix);
  return folder + "\\" + name;
}

std::string KeptRecordPath(const std::string& temporaryPath) { return temporaryPath + ".keep"; }

bool RenameOpenFile(HANDLE file, const std::string& target) {
  const int characters = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, target.c_str(), -1, nullptr, 0);
  if (characters <= 0) return false;
  const size_t nameBytes = static_cast<size_t>(characters) * sizeof(WCHAR);
  std::unique_ptr<char[]> block(new (std::nothrow) char[sizeof(FILE_RENAME_INFO) + nameBytes]);
  if (!block) return false;
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(block.get());
  memset(rename, 0, sizeof(FILE_RENAME_INFO));
  rename->ReplaceIfExists = TRUE;
  rename->FileNameLength = static_cast<DWORD>(nameBytes - sizeof(WCHAR));  // without the ending zero
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, target.c_str(), -1, rename->FileName, characters);
  return SetFileInformationByHandle(file, FileRenameInfo, rename,
                                    static_cast<DWORD>(sizeof(FILE_RENAME_INFO) + nameBytes)) != FALSE;
}

// A read-only file or a folder under the target's name cannot be replaced: refused
// before any byte is written (*systemError: what creating over it would answer).
static bool TargetRefusesReplace(const std::string& target, DWORD* systemError) {
  const DWORD attributes = GetFileAttributesA(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0)
    return false;
  *systemError = ERROR_ACCESS_DENIED;
  return true;
}

StoreResult TemporaryFile::Open(const std::string& target, DWORD* systemError) {
  Abandon();
  *systemError = 0;
  if (TargetRefusesReplace(target, systemError)) return StoreResult::kCreateFailed;
  const std::string folder = FolderOf(target);
  if (!TemporaryNameFits(folder)) {
    // The target itself is never opened before its bytes are judged: without room for
    // a temporary name the file cannot be stored.
    common::PivotalLogf(common::kPivotalShortLine,
                        "=>[error]: resource path too long for a temporary file, refused! (length=[%d])\n",
                        static_cast<int>(target.size()));
    common::PivotalLogf(common::kPivotalLongLine, "File: %s\n", target.c_str());
    *systemError = ERROR_FILENAME_EXCED_RANGE;
    return StoreResult::kCreateFailed;
  }
  m_target = target;
  m_writeError = 0;
  SweepOnce(folder);
  for (int attempt = 0; attempt < kTemporaryNameTries && !m_file.Valid(); ++attempt) {
    m_temporary = NewTemporaryName(folder);
    m_file.Reset(CreateFileA(m_temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_file.Valid() && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (!m_file.Valid()) {
    *systemError = GetLastError();
    m_temporary.clear();
    m_target.clear();
    return StoreResult::kCreateFailed;
  }
  return StoreResult::kOk;
}

// A write that takes only part of its bytes is continued: the next one then says why
// (a full disk answers so only once nothing more fits).
bool TemporaryFile::Write(const void* data, size_t size) {
  const FileStoreCalls calls = CurrentCalls();
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
    DWORD written = 0;
    if (!calls.writeFile(m_file.Get(), bytes, chunk, &written, nullptr)) {
      m_writeError = GetLastError();
      return false;
    }
    if (written == 0 || written > chunk) {
      m_writeError = ERROR_WRITE_FAULT;
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

StoreResult TemporaryFile::Commit(DWORD* systemError) {
  *systemError = 0;
  const FileStoreCalls calls = CurrentCalls();
  if (!m_file.Valid() || !FlushTimed(calls, m_file.Get())) {
    *systemError = m_file.Valid() ? GetLastError() : ERROR_INVALID_HANDLE;
    Abandon();
    return StoreResult::kWriteFailed;
  }
  // Renamed through its own handle first: no second open of it by name.
  const bool renamed = !m_temporary.empty() && calls.renameOpenFile(m_file.Get(), m_target);
  if (!m_file.Close()) {
    *systemError = GetLastError();
    Abandon();
    return StoreResult::kWriteFailed;
  }
  if (renamed) m_temporary.clear();
  // Where that failed, the rename by name gives the answer (and its error).
  if (!m_temporary.empty() &&
      MoveFileExA(m_temporary.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
          FALSE) {
    *systemError = GetLastError();
    Abandon();
    return StoreResult::kCreateFailed;
  }
  m_temporary.clear();
  m_target.clear();
  return StoreResult::kOk;
}

void TemporaryFile::Abandon() {
  m_file.Reset();
  if (!m_temporary.empty()) DeleteFileA(m_temporary.c_str());  // only ever our own file
  m_temporary.clear();
  m_target.clear();
}

StoreResult TemporaryFile::OpenKept(const std::string& target, const std::string& temporary, bool keepBytes,
                                   uint64_t* keptBytes, DWORD* systemError) {
  Abandon();
  *systemError = 0;
  *keptBytes = 0;
  if (TargetRefusesReplace(target, systemError)) return StoreResult::kCreateFailed;
  const std::string folder = FolderOf(temporary);
  if (!TemporaryNameFits(folder)) {
    *systemError = ERROR_FILENAME_EXCED_RANGE;
    return StoreResult::kCreateFailed;
  }
  SweepOnce(folder);
  m_file.Reset(CreateFileA(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                           keepBytes ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!m_file.Valid() || !GetFileSizeEx(m_file.Get(), &size)) {
    *systemError = GetLastError();
    m_file.Reset();
    return StoreResult::kCreateFailed;
  }
  m_target = target;
  m_temporary = temporary;
  *keptBytes = static_cast<uint64_t>(size.QuadPart);
  return StoreResult::kOk;
}

bool TemporaryFile::Read(void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
    DWORD read = 0;
    if (!::ReadFile(m_file.Get(), bytes, chunk, &read, nullptr) || read != chunk) return false;
    bytes += chunk;
    size -= chunk;
  }
  return true;
}

void TemporaryFile::Keep() {
  m_file.Reset();
  m_temporary.clear();
  m_target.clear();
}

StoreResult StoreFileReplacing(const char* path, const void* data, size_t size,
                               DWORD* systemError) {
  TemporaryFile file;
  const StoreResult opened = file.Open(path, systemError);
  if (opened != StoreResult::kOk) return opened;
  if (!file.Write(data, size)) {
    *systemError = file.WriteError();
    return StoreResult::kWriteFailed;
  }
  return file.Commit(systemError);
}

}  // namespace vmr
