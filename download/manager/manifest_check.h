// The engine's judgement of a version's signed manifest, once it and its signature
// have been fetched: the signature, the text, the game and version it names, the
// fetched version file against its entry, and no rollback. Also the digests of local
// files against the manifest. Blocking file reads; any thread; no shared state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "download/manifest/manifest.h"

namespace vmr {

constexpr size_t kMaxManifestSignatureBytes = 1u << 20;
constexpr size_t kMaxVersionFileBytes = 1u << 20;

// The files and facts a manifest is judged against.
struct ManifestCheckInput {
  std::string manifestPath;
  std::string signaturePath;
  std::string versionFilePath;  // the server's version.cfg as fetched
  std::string publisherName;
  std::string gameName;         // the server version file's
  std::string startGame;        // the game this installation was started for
  int serverVersion = 0;
  int clientVersion = 0;        // the installed version
  int highestAccepted = 0;      // the highest version accepted here before (0: none)
};

enum class ManifestVerdict {
  kChecked,   // `manifest` holds the checked manifest
  kRefused,   // `reason` says why
  kRollback,  // checked, but older than the installed or an accepted version
};

struct ManifestCheck {
  ManifestVerdict verdict = ManifestVerdict::kRefused;
  std::string reason;
  std::unique_ptr<Manifest> manifest;  // kChecked and kRollback
  int floor = 0;                       // kRollback: the version it fell below
};

ManifestCheck CheckFetchedManifest(const ManifestCheckInput& input);

// Deletes, from dataDir\DownloadCfg, the manifests and signatures of `gameName` (in any
// letter case) of every version but `version`, as the fetch names them (see
// ManifestServedPath). Other games' files and every other file stay. Returns how many
// were deleted.
int RemoveOtherManifests(const std::string& dataDir, const std::string& gameName, int version);

// Reads the whole file when it holds at most `limit` bytes.
bool ReadFileBounded(const std::string& path, size_t limit, std::string* bytes);

// The size and SHA-256 of the file at `path`; false when it cannot be read or holds
// more than `limit` bytes.
bool FileDigest(const std::string& path, uint64_t limit, uint64_t* size, Sha256Digest* digest);

// True when the file at `path` is `size` bytes whose SHA-256 is `digest` (our own
// SHA-256, which uses the processor's SHA extensions).
bool FileMatches(const std::string& path, uint64_t size, const Sha256Digest& digest);

}  // namespace vmr
