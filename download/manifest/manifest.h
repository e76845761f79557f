// The signed list of what a resource host serves for one version of a game: every file
// a client fetches for it (version.cfg, both catalogs, each resource), with the size and
// SHA-256 of the served bytes and, for packed files, of the one file the pack holds.
// Served beside the catalogs as ManifestServedPath(); its detached CMS signature (DER)
// as ManifestSignatureServedPath(). Clients that do not know it never request it.
//
// Text form: plain ASCII, lines ending in LF, fields separated by one blank:
//   zarn-manifest 1
//   game <game name>                 1..31 of A-Z a-z 0-9 _ -
//   version <resource version>       1..2147483647
//   files <count>                    the number of file lines that follow (at most 10 digits)
//   <served path> <size> <sha256>                              a plain file
//   <served path> <size> <sha256> <unpacked size> <unpacked sha256>  a packed file
// Served paths are written as the client requests them (backslash-separated); a byte
// outside '!'..'~', and '%', is written as %XX (upper-case hex), and nothing else is.
// Sizes are decimal without leading zeros, up to 2^63-1, digests 64 lower-case hex digits. The reader
// takes exactly this form and nothing else, so a text it accepts is the writer's text.
//
// Portable C++17, no system calls, no shared state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "download/manifest/sha256.h"

namespace vmr {

constexpr char kManifestFormatTag[] = "zarn-manifest 1";
constexpr size_t kMaxManifestBytes = 64u << 20;        // reader's bound on the whole text
constexpr size_t kMaxManifestFiles = 250000;
constexpr size_t kMaxManifestPathBytes = 512;          // a served path, decoded
// Sizes are 64-bit: a file's size and offsets stay signed 64-bit numbers on every build.
constexpr uint64_t kMaxManifestFileSize = 0x7FFFFFFFFFFFFFFF;
constexpr int kMaxManifestVersion = 0x7FFFFFFF;
// The shortest file line: a 1-byte path, a 1-digit size, a digest, blanks and the LF.
// A text of N bytes holds at most N / kMinManifestFileLineBytes entries.
constexpr size_t kMinManifestFileLineBytes = 1 + 1 + 1 + 1 + 64 + 1;

struct ManifestEntry {
  std::string servedPath;  // as requested: "Data\ui.pak.kvrq.3.txf"
  uint64_t servedSize = 0;
  Sha256Digest servedDigest{};
  bool packed = false;      // the unpacked fields below are valid
  uint64_t unpackedSize = 0;
  Sha256Digest unpackedDigest{};

  bool operator==(const ManifestEntry& other) const;
};

// Result codes of the reader and the writer.
enum class ManifestStatus {
  kOk,
  kTooLarge,         // the text exceeds kMaxManifestBytes, or the count kMaxManifestFiles
  kBadHeader,        // a header line is missing or not in its exact form
  kBadLine,          // a file line without its 3 or 5 fields, a CR, or a missing final LF
  kBadPath,          // empty, too long, a bad %XX, an escape not needed, '/', an empty,
                     // '.' or '..' component
  kBadNumber,        // a size not in its exact form or above kMaxManifestFileSize
  kBadDigest,        // not 64 lower-case hex digits
  kDuplicatePath,    // two lines name the same path (letter case ignored)
  kCountMismatch,    // more or fewer file lines than the header's count
};

const char* ManifestStatusText(ManifestStatus status);

class Manifest {
 public:
  std::string gameName;
  int version = 0;

  // Adds an entry; false (and nothing added) when its path is already listed, letter
  // case ignored as a Windows client does.
  bool Add(const ManifestEntry& entry) { return Add(ManifestEntry(entry)); }
  bool Add(ManifestEntry&& entry);
  // Room for `count` entries, without adding any.
  void Reserve(size_t count);
  // The entry of `servedPath`, letter case ignored; null when it is not listed.
  const ManifestEntry* Find(const std::string& servedPath) const;
  const std::vector<ManifestEntry>& Entries() const { return m_entries; }

 private:
  std::vector<ManifestEntry> m_entries;
  std::unordered_map<std::string, size_t> m_byFoldedPath;
};

// The text of `manifest` in the order of its entries. kOk, or the first field that the
// reader would refuse (the text is then empty).
ManifestStatus FormatManifest(const Manifest& manifest, std::string& text);

// Reads a manifest text. On failure `manifest` is left empty and `line` (when given)
// holds the 1-based line of the fault (0 for the whole text). The lines are read in
// place; room is reserved for no more entries than the text can hold, whatever the
// header's count says.
ManifestStatus ParseManifest(const char* data, size_t size, Manifest& manifest,
                             size_t* line = nullptr);

// Served paths of a version's manifest and signature: names no other file of the tree
// can take (a resource is served as "<path>.<game>.<v>.txf").
std::string ManifestServedPath(const std::string& gameName, int version);
std::string ManifestSignatureServedPath(const std::string& gameName, int version);

// A game name as the manifest and the served tree take it: 1 to 31 of A-Z a-z 0-9 _ -.
bool IsValidManifestGameName(const std::string& name);

// `path` with its ASCII letters in lower case, the double-byte characters of code page
// 936 kept whole (a trail byte is no letter): how a Windows client compares names.
std::string FoldPathCase(const std::string& path);

}  // namespace vmr
