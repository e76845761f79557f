/*
 * Maps whole-file names to delta names and back, and looks the results up in a manifest.
 * DeltaTargets strips the digest part from the plain entries' names once, in its constructor, so
 * Any costs one set lookup and needs no digest. FindDelta goes the other way and builds the exact
 * delta name from the base digest.
 */
#include "download/manifest/delta_lookup.h"

#include <cstring>

namespace vmr {
namespace {

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t length = strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// "<stem>.<h16>.txd" -> "<stem>.txf"; empty when `deltaPath` is not of that form.
std::string TargetOfDelta(const std::string& deltaPath) {
  const size_t suffix = strlen(kDeltaSuffix);
  // The 2 stands for the dot and a stem of at least one byte, so digits - 1 cannot wrap. For
  // "a.0123456789abcdef.txd" the size is 22, digits is 2 and the stem is "a".
  if (!EndsWith(deltaPath, kDeltaSuffix) || deltaPath.size() < suffix + kDeltaDigestDigits + 2) return {};
  const size_t digits = deltaPath.size() - suffix - kDeltaDigestDigits;
  if (deltaPath[digits - 1] != '.') return {};
  for (size_t i = digits; i < digits + kDeltaDigestDigits; ++i) {
    if (!IsLowerHex(deltaPath[i])) return {};
  }
  return deltaPath.substr(0, digits - 1) + kWholeFileSuffix;
}

}  // namespace

std::string DeltaServedPath(const std::string& servedPath, const Sha256Digest& base) {
  if (!EndsWith(servedPath, kWholeFileSuffix)) return {};
  const std::string stem = servedPath.substr(0, servedPath.size() - strlen(kWholeFileSuffix));
  return stem + "." + DigestHex(base).substr(0, kDeltaDigestDigits) + kDeltaSuffix;
}

DeltaTargets::DeltaTargets(const Manifest& manifest) {
  for (const ManifestEntry& entry : manifest.Entries()) {
    if (entry.packed) continue;
    const std::string target = TargetOfDelta(entry.servedPath);
    if (!target.empty()) m_targets.insert(FoldPathCase(target));
  }
}

bool DeltaTargets::Any(const std::string& servedPath) const { return m_targets.count(FoldPathCase(servedPath)) != 0; }

const ManifestEntry* FindDelta(const Manifest& manifest, const std::string& servedPath, const Sha256Digest& base) {
  const std::string deltaPath = DeltaServedPath(servedPath, base);
  if (deltaPath.empty()) return nullptr;
  const ManifestEntry* entry = manifest.Find(deltaPath);
  // Packed lines are refused here as in the DeltaTargets constructor, so both agree on what counts
  // as a delta.
  return entry != nullptr && !entry->packed ? entry : nullptr;
}

}  // namespace vmr
