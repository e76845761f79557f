// The deltas of one newly published file: from the older contents of its path that a
// previous tree still serves, newest first, up to the operator's depth.
// Any publishing thread; memory: the new content (the caller's) and one older content
// at a time.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "download/manifest/manifest.h"
#include "tools/publish/publisher.h"

namespace publish {

// Versions u of every `<path>.<game>.<u>.txf` in a previous tree, newest first, for the
// given paths only. Read once, before the files are published.
using OlderVersions = std::map<std::string, std::vector<int>>;
OlderVersions FindOlderVersions(const std::string& previousDir, HostLayout layout,
                                const std::string& game, const std::vector<std::string>& paths);

// An older served file of the path; a file of an older publication whose catalog is not
// read is taken as packed when it decodes as a pack of that one file.
struct OlderServedFile {
  std::string servedPath;
  enum Kind { kPlain, kPacked, kEither } kind = kEither;
  // Its content, when the caller has read it already (not read again); null: read here.
  const std::vector<uint8_t>* content = nullptr;
};

// The content of a packed served body holding `relativePath`; false when it is not one.
bool UnpackServedBody(const std::vector<uint8_t>& body, const std::string& relativePath,
                      std::vector<uint8_t>& content);

struct NewFile {
  std::string relativePath;
  int version = 0;
  const std::vector<uint8_t>* content = nullptr;
  uint64_t servedSize = 0;  // what a client would fetch instead of a delta
};

// Writes the deltas of `file` from the first `options.deltaDepth` distinct contents of
// `older` (served files that are missing or cannot be decoded are passed over), each
// only when its pair fits and it pays; adds their manifest lines to `deltas`. False with
// `error` when a delta cannot be made or written.
bool WriteFileDeltas(const PublishOptions& options, const std::string& previousDir,
                     const NewFile& file, const std::vector<OlderServedFile>& older,
                     std::vector<vmr::ManifestEntry>& deltas, std::string& error);

}  // namespace publish
