// Where a manifest lists the delta of a resource: the bytes that rebuild its current
// content from an older one the client holds. For the served path
// "<path>.<game>.<v>.txf" and an older content whose SHA-256 is H, the delta is served
// at "<path>.<game>.<v>.<h16>.txd", h16 the first 16 lower-case hex digits of H; the
// manifest lists it as a plain file line (its size and SHA-256), like any served body.
//
// Portable C++17, no system calls, no shared state.
#pragma once
#include <string>
#include <unordered_set>

#include "download/manifest/manifest.h"
#include "download/manifest/sha256.h"

namespace vmr {

constexpr char kWholeFileSuffix[] = ".txf";
constexpr char kDeltaSuffix[] = ".txd";
constexpr size_t kDeltaDigestDigits = 16;
// Deltas exist only for pairs whose larger size is below this.
constexpr uint64_t kMaxDeltaFileSize = uint64_t(512) << 20;

// The served path of the delta to `servedPath` from the content `base`; empty when
// `servedPath` is no ".txf" name.
std::string DeltaServedPath(const std::string& servedPath, const Sha256Digest& base);

// The served paths a manifest lists deltas to, for a quick "is there any?" before a
// local file is hashed. Letter case is ignored, as Manifest::Find does.
class DeltaTargets {
 public:
  explicit DeltaTargets(const Manifest& manifest);
  bool Any(const std::string& servedPath) const;
  bool Empty() const { return m_targets.empty(); }

 private:
  std::unordered_set<std::string> m_targets;  // folded ".txf" served paths
};

// The manifest's entry of the delta to `servedPath` from the content `base`; null when
// none is listed, or when the line listed there is a packed one (no delta is).
const ManifestEntry* FindDelta(const Manifest& manifest, const std::string& servedPath, const Sha256Digest& base);

}  // namespace vmr
