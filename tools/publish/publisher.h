// The operator's publisher: writes the tree a resource host serves for one game, from
// the game's folder and the previous publication.
//
// Served tree (every path below the resource base URL, as the engine requests it):
//   DownloadCfg\version.cfg                          [Version] Version, GameName; [ConfigSuffix] Type
//   DownloadCfg\SrvResource.txt.<game>.<V>.txf       packed server catalog (".cfg" names with Type 1)
//   DownloadCfg\EntryResourceCfg.txt.<game>.<V>.txf  packed entry list, section Default
//   <relative path>.<game>.<v>.txf                   each resource file, plain or packed, at the
//                                                    version v of its catalog record
//   <relative path>.<game>.<v>.<h16>.txd             delta to that file from an older content
//                                                    whose SHA-256 begins with h16 (see
//                                                    delta_writer.h), for changed files
//   DownloadCfg\Manifest.<game>.<V>.txt[.p7s]        the manifest of every file above as
//                                                    served (download/manifest), and its
//                                                    detached signature when signing
// A file keeps the record (and served bytes) of the previous publication while its
// content is unchanged; a changed or new file gets the new resource version V.
// Portable logic over host_files.h; blocking. Resource files are published on several
// threads; the output is byte for byte the same whatever their number.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "tools/publish/delta_writer.h"

namespace publish {

enum class PackMode {
  kAuto,  // pack a file when that saves at least a tenth of its size
  kAll,
  kNone,
};

// How a served path "A\B\c" becomes a file of the host's folder.
enum class HostLayout {
  kFolders,         // folders A/B, file c: for hosts that take '\' as '/'
  kBackslashNames,  // one file named "A\B\c": for hosts that serve the raw request path
                    // (nginx on Linux); only where file names may hold a backslash
};

struct PublishOptions {
  std::string gameName;      // 1..31 of A-Z a-z 0-9 _ -
  std::string sourceDir;     // the game folder
  std::string outDir;        // the host tree to write
  std::string previousDir;   // previous publication; empty: outDir when it holds one
  int version = 0;           // new resource version; 0: previous + 1 (or 1)
  bool cfgNames = false;     // ".cfg" catalog names and Type 1
  PackMode packMode = PackMode::kAuto;
  int level = 6;             // LZMA preset 0..9
  std::string entryListFile; // lines of relative paths; empty: every file
  HostLayout layout = HostLayout::kFolders;  // the default on every system
  FILE* progress = nullptr;  // progress lines (stderr in the tool); null: quiet
  bool verbose = false;      // one progress line per file
  std::string signCertificate;  // signer's certificate (PEM); empty: the
  std::string signKey;          // manifest is written unsigned
  std::string opensslProgram = "openssl";
  unsigned threads = 0;      // files compressed at once; 0: one per processor. The
                             // output is the same whatever the number.
  int deltaDepth = 3;        // deltas of a changed file from up to this many distinct
                             // older contents of its path (0: none)
  int deltaLevel = kDefaultDeltaLevel;  // zstd level of the deltas, 1..19
};

struct PublishReport {
  int version = 0;
  int previousVersion = 0;  // 0 without a previous publication
  std::vector<std::string> files;      // every resource file, byte order
  std::vector<std::string> changed;    // new or changed content: version bumped
  std::vector<std::string> unchanged;  // record kept from the previous publication
  std::vector<std::string> packed;     // served packed
  // Served plain because a packed file cannot hold them (FitsPackedFile), whatever
  // the packing mode asked.
  std::vector<std::string> tooLargeToPack;
  std::vector<std::string> deltas;  // served paths of the deltas written, byte order
  uint64_t deltaBytes = 0;
};

// False with `error` on failure; refused file names are all listed, one line each.
bool Publish(const PublishOptions& options, PublishReport& report, std::string& error);

// The host file of a served path ("DownloadCfg\version.cfg", ...).
std::string ServedFilePath(const std::string& outDir, const std::string& servedPath,
                           HostLayout layout);

// Why a relative path cannot be published; empty when it can. Refused: paths leading
// out of the data directory (empty, "..", absolute, drive, share), characters the
// catalogs cannot hold ('|', control characters, a leading or trailing space, a whole
// "[...]" line), paths of 260 bytes or more, the engine's own files, and what a Windows
// client cannot store or request: '<' '>' ':' '"' '?' '*' '%', device names (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9, with or without an extension), a name ending in a dot or a
// space.
std::string CheckPublishablePath(const std::string& relativePath);

// Why a set of publishable paths cannot be published together; empty when it can.
// Refused: two paths that differ only in letter case (a Windows client stores one file;
// compared as vmr::FoldPathCase does).
// The message names both paths, one line per refused path.
std::string CheckPublishableSet(const std::vector<std::string>& relativePaths);

bool IsValidGameName(const std::string& name);

}  // namespace publish
