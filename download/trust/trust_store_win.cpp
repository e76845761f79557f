/*
 * Finds, reads and replaces the one file that holds a data folder's trust record. Load has to come
 * first: it derives the path that Save writes to, and leaves it empty when the store has no usable
 * place, which makes Save fail. The helpers keep "no file" apart from "a file that gives no
 * record", because the first alone may count as a fresh start.
 */
#include "download/trust/trust_store.h"

#include <windows.h>
#include <shlobj.h>

#include "common/replace_file.h"
#include "common/win_handle.h"
#include "download/config/folder_identity.h"

namespace vmr {
namespace {

constexpr char kStoreSubfolder[] = "Zarn\\Pulldock\\Trust";

std::string UserStoreFolder() {
  char folder[MAX_PATH] = "";
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                              folder)) ||
      folder[0] == '\0')
    return std::string();
  return std::string(folder) + "\\" + kStoreSubfolder;
}

bool CreateFolders(const std::string& folder) {
  // The search starts behind the drive root. For "C:\A\B" it creates "C:\A", then finds no further
  // backslash and creates the whole path.
  for (size_t cut = folder.find('\\', 3); ; cut = folder.find('\\', cut + 1)) {
    const std::string prefix = folder.substr(0, cut);
    if (!CreateDirectoryA(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (cut == std::string::npos) return true;
  }
}

bool IsInside(const std::string& folder, const std::string& outer) {
  return SameFolder(folder, outer) || FolderHolds(outer, folder);
}

bool ReadWhole(const std::string& path, std::string& text, bool& missing) {
  missing = false;
  common::ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    const DWORD error = GetLastError();
    // A missing file or folder is the one harmless failure. A denied or locked file leaves this
    // false, and Load reports it as unreadable.
    missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return false;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
      static_cast<uint64_t>(size.QuadPart) > kMaxTrustRecordBytes)
    return false;
  text.assign(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  // An empty file counts as read, and ParseTrustRecord then refuses it for lack of the tag. A
  // short read is a failure.
  return text.empty() ||
         (ReadFile(file.Get(), &text[0], static_cast<DWORD>(text.size()), &read, nullptr) && read == text.size());
}

}  // namespace

bool DataFolderHeldSignedManifest(const std::string& dataDir) {
  WIN32_FIND_DATAA found;
  const std::string pattern = dataDir + "\\DownloadCfg\\Manifest.*.txt.p7s";
  common::ScopedFindHandle search(FindFirstFileA(pattern.c_str(), &found));
  // One match is enough; the signature itself is not opened or checked here.
  return static_cast<bool>(search);
}

TrustStoreState TrustStore::Load(const std::string& dataDir, const std::string& storeFolder) {
  m_record = TrustRecord();
  m_dataDir = dataDir;
  m_path.clear();
  const std::string folder = storeFolder.empty() ? UserStoreFolder() : storeFolder;
  // A store the update could write into is no store.
  if (folder.empty() || IsInside(folder, dataDir)) return m_state = TrustStoreState::kUnreadable;
  // One key per folder, however it is spelled.
  const std::string identity = FolderNameKey(ResolveFolderPath(dataDir));
  const std::string key = DigestHex(Sha256::Of(identity.data(), identity.size()));
  // The first 32 hex digits are 128 bits of the digest, enough to keep folders apart with a short
  // file name.
  m_path = folder + "\\" + key.substr(0, 32) + ".txt";
  std::string text;
  bool missing = false;
  if (!ReadWhole(m_path, text, missing)) return m_state = missing ? TrustStoreState::kFresh : TrustStoreState::kUnreadable;
  if (!ParseTrustRecord(text.data(), text.size(), m_record)) return m_state = TrustStoreState::kUnreadable;
  return m_state = TrustStoreState::kLoaded;
}

bool TrustStore::Save() {
  if (m_path.empty()) return false;
  const size_t cut = m_path.find_last_of('\\');
  // The store's folders are made on the first save, as Load reads without needing them.
  if (!CreateFolders(m_path.substr(0, cut))) return false;
  const std::string text = FormatTrustRecord(m_record, m_dataDir);
  if (common::ReplaceFileContent(m_path, text.data(), text.size()) != common::ReplaceResult::kReplaced)
    return false;
  // The file now exists with this content, so a fresh store counts as loaded from here on.
  m_state = TrustStoreState::kLoaded;
  return true;
}

}  // namespace vmr
