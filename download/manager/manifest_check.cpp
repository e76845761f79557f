/*
 * Judges a fetched manifest by a row of gates, where the first failure decides the reason: both
 * files read within their limits, signature, parse, game and version, then the digest of the
 * fetched version file. Signature and parse work on the same bytes in memory, so a later change on
 * disk cannot make them see different texts. A manifest that passes the gates is handed over even
 * below the floor, and the verdict tells the two cases apart. The removal of old manifests goes by
 * file names alone.
 */
#include "download/manager/manifest_check.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "common/install_layout.h"
#include "common/joined_thread.h"
#include "common/win_handle.h"
#include "download/trust/manifest_signature.h"
#include "download/trust/sha256.h"

namespace vmr {
namespace {

// Shares reading only: while the handle is open nobody else can open the file for writing or
// deletion, so size and content stay put between two calls.
common::ScopedHandle OpenForReading(const std::string& path) {
  return common::ScopedHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

ManifestCheck Refused(std::string reason) {
  ManifestCheck check;
  check.reason = std::move(reason);
  return check;
}

// The version of a manifest or signature file name of `foldedGame` (as the fetch names
// them, any letter case); -1 for any other name.
int ManifestFileVersion(const std::string& name, const std::string& foldedGame) {
  const std::string folded = FoldPathCase(name);
  const std::string head = "manifest." + foldedGame + ".";
  if (folded.compare(0, head.size(), head) != 0) return -1;
  size_t end = head.size();
  while (end < folded.size() && folded[end] >= '0' && folded[end] <= '9') ++end;
  const std::string rest = folded.substr(end);
  // Nine digits at most keep atoi within int. "manifest.kvrq.007.txt" gives 7;
  // "manifest.kvrq.6a.txt" leaves "a.txt" as the rest and gives -1.
  if (end == head.size() || end - head.size() > 9 || (rest != ".txt" && rest != ".txt.p7s")) return -1;
  return atoi(folded.c_str() + head.size());
}

}  // namespace

int RemoveOtherManifests(const std::string& dataDir, const std::string& gameName, int version) {
  const std::string folder = dataDir + "\\DownloadCfg";
  const std::string foldedGame = FoldPathCase(gameName);
  // Collected first and deleted once the search handle is closed, so the folder does not change
  // under the enumeration.
  std::vector<std::string> doomed;
  WIN32_FIND_DATAA found;
  {
    common::ScopedFindHandle search(FindFirstFileA((folder + "\\Manifest.*").c_str(), &found));
    if (!search) return 0;
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      const int named = ManifestFileVersion(found.cFileName, foldedGame);
      if (named >= 0 && named != version) doomed.push_back(folder + "\\" + found.cFileName);
    } while (FindNextFileA(search.Get(), &found));
  }
  int removed = 0;
  for (const std::string& path : doomed) removed += DeleteFileA(path.c_str()) ? 1 : 0;
  return removed;
}

bool ReadFileBounded(const std::string& path, size_t limit, std::string* bytes) {
  common::ScopedHandle file = OpenForReading(path);
  LARGE_INTEGER size;
  if (!file.Valid() || !GetFileSizeEx(file.Get(), &size)) return false;
  if (size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > limit) return false;
  bytes->assign(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  // An empty file succeeds without a read; a short read counts as failure.
  if (!bytes->empty() && (!ReadFile(file.Get(), &(*bytes)[0], static_cast<DWORD>(bytes->size()), &read, nullptr) ||
                          read != bytes->size()))
    return false;
  return true;
}

bool FileDigest(const std::string& path, uint64_t limit, uint64_t* size, Sha256Digest* digest) {
  common::ScopedHandle file = OpenForReading(path);
  if (!file.Valid()) return false;
  Sha256 hash;
  uint64_t total = 0;
  static constexpr DWORD kPiece = 256 * 1024;
  std::unique_ptr<char[]> buffer(new char[kPiece]);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), buffer.get(), kPiece, &read, nullptr)) return false;
    if (read == 0) break;
    total += read;
    // Counted as the bytes arrive: with a limit of 300000, a file of 300001 bytes passes the first
    // piece of 262144 and fails on the second. The outputs are then left untouched.
    if (total > limit) return false;
    hash.Update(buffer.get(), read);
  }
  *size = total;
  *digest = hash.Finish();
  return true;
}

bool FileMatches(const std::string& path, uint64_t size, const Sha256Digest& digest) {
  uint64_t total = 0;
  Sha256Digest found{};
  // The expected size doubles as the limit, so a longer file is given up early; the comparison
  // with total catches a shorter one.
  return FileDigest(path, size, &total, &found) && total == size && found == digest;
}

ManifestCheck CheckFetchedManifest(const ManifestCheckInput& input) {
  std::string text, signature;
  if (!ReadFileBounded(input.manifestPath, kMaxManifestBytes, &text))
    return Refused(std::string("unreadable (") + ManifestStatusText(ManifestStatus::kTooLarge) + ")");
  if (!ReadFileBounded(input.signaturePath, kMaxManifestSignatureBytes, &signature))
    return Refused(ManifestSignatureText(ManifestSignatureResult::kSignatureInvalid));
  // The signature is checked beside the parse (under Wine the chain alone opens the
  // system's root store); nothing parsed is used before both have ended.
  ManifestSignatureResult signed_ = ManifestSignatureResult::kSignatureInvalid;
  std::string signerName;
  // The thread writes signed_ and signerName through references, so neither may be touched before
  // Join; text must not change while both sides use it.
  common::JoinedThread verifier(
      [&] { signed_ = VerifyManifestSignature(text, signature, input.publisherName, &signerName); });

  std::unique_ptr<Manifest> manifest(new Manifest);
  const ManifestStatus parsed = ParseManifest(text.data(), text.size(), *manifest);
  verifier.Join();
  // Signature results come before the parse result, so a text that fails both is refused for its
  // signature.
  if (signed_ == ManifestSignatureResult::kForeignPublisher)
    return Refused(std::string(ManifestSignatureText(signed_)) + ": [Verification] Publisher is [" +
                   input.publisherName + "], the signer [" + signerName + "]");
  if (signed_ != ManifestSignatureResult::kAccepted) return Refused(ManifestSignatureText(signed_));
  if (parsed != ManifestStatus::kOk) return Refused(std::string("unreadable (") + ManifestStatusText(parsed) + ")");
  // Bound to the game this installation was started for, not to what the host says.
  if (input.startGame.empty() || FoldPathCase(manifest->gameName) != FoldPathCase(input.startGame))
    return Refused("another game or version: the start command names game [" + input.startGame +
                   "], the manifest [" + manifest->gameName + "]");
  // Exact here, unlike the folded comparison above: a manifest for "Kvrq" passes a start game
  // "kvrq" but not a version file naming "kvrq".
  if (manifest->gameName != input.gameName || manifest->version != input.serverVersion)
    return Refused("another game or version: version.cfg names game [" + input.gameName + "] version [" +
                   std::to_string(input.serverVersion) + "], the manifest game [" + manifest->gameName +
                   "] version [" + std::to_string(manifest->version) + "]");

  const ManifestEntry* versionEntry = manifest->Find(common::kServedVersionFile);
  if (versionEntry == nullptr ||
      !FileMatches(input.versionFilePath, versionEntry->servedSize, versionEntry->servedDigest))
    return Refused("version.cfg differs from the manifest");

  ManifestCheck check;
  // Whatever the local version.cfg says: it may be gone, or cut short.
  check.floor = input.clientVersion > input.highestAccepted ? input.clientVersion : input.highestAccepted;
  // Equal to the floor passes: with version 7 installed and 9 accepted before, the floor is 9, so
  // manifest 8 is a rollback and 9 is checked.
  check.verdict = manifest->version < check.floor ? ManifestVerdict::kRollback : ManifestVerdict::kChecked;
  check.manifest = std::move(manifest);
  return check;
}

}  // namespace vmr
