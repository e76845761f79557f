/*
 * Finds which older versions of the published paths a previous tree serves, and writes deltas from
 * their contents to the new one. WriteFileDeltas walks the caller's list in order, loads each
 * older content unless the caller supplied it, passes over contents already met by comparing
 * digests, and hands the rest to MakeDelta. Each delta that pays is written to the output tree and
 * then described in the caller's manifest list. The functions share no state beyond their
 * arguments.
 */
#include "tools/publish/file_deltas.h"

#include "download/catalog/pack_file.h"
#include "tools/publish/delta_writer.h"
#include "tools/publish/host_files.h"
#include "tools/publish/manifest_output.h"

#include <algorithm>
#include <functional>
#include <set>

namespace publish {
namespace {

using Bytes = std::vector<uint8_t>;

// The path and version of a served name "<path>.<game>.<u>.txf" (u as the publisher
// writes it: no sign, no leading zero); false for any other name.
bool ParseServedName(const std::string& name, const std::string& game, std::string& path,
                     int& version) {
  // With game "zw", "a.dat.zw.12.txf" gives the stem "a.dat.zw.12", the digits "12" and the path
  // "a.dat".
  const std::string suffix = ".txf";
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix))
    return false;
  const std::string stem = name.substr(0, name.size() - suffix.size());
  const size_t dot = stem.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string digits = stem.substr(dot + 1);
  // Nine digits are at most 999999999, which fits an int, so std::stoi below cannot throw.
  // Refusing a leading zero also refuses version 0.
  if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const std::string gamePart = "." + game;
  // The extra 1 demands at least one character of path: ".zw.3.txf" is refused because its last
  // dot is at 3 and 4 is needed. The test also keeps dot - gamePart.size() from wrapping.
  if (dot < gamePart.size() + 1 || stem.compare(dot - gamePart.size(), gamePart.size(), gamePart))
    return false;
  path = stem.substr(0, dot - gamePart.size());
  version = std::stoi(digits);
  return true;
}

std::string ParentOf(const std::string& relativePath) {
  size_t slash = relativePath.rfind('\\');
  return slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
}

// The content a client stores for an older served file; false when it is missing or a
// packed one does not decode.
bool ReadOlderContent(const std::string& file, const std::string& relativePath,
                      OlderServedFile::Kind kind, Bytes& content) {
  Bytes body;
  if (!ReadFileBytes(file, body)) return false;
  if (kind == OlderServedFile::kPlain) {
    content.swap(body);
    return true;
  }
  // kEither tries the pack first and falls back to the body as it stands, whereas kPacked treats a
  // body that does not unpack as unreadable.
  if (UnpackServedBody(body, relativePath, content)) return true;
  if (kind == OlderServedFile::kPacked) return false;
  content.swap(body);
  return true;
}

}  // namespace

OlderVersions FindOlderVersions(const std::string& previousDir, HostLayout layout,
                                const std::string& game, const std::vector<std::string>& paths) {
  const std::set<std::string> wanted(paths.begin(), paths.end());
  std::set<std::string> folders;
  if (layout == HostLayout::kBackslashNames) {
    folders.insert(std::string());  // every served file lies in the tree's root
  } else {
    // The set makes each folder be listed once, however many of the paths lie in it.
    for (const std::string& path : paths) folders.insert(ParentOf(path));
  }
  OlderVersions found;
  for (const std::string& folder : folders) {
    const std::string native = folder.empty() ? previousDir : JoinNative(previousDir, folder);
    for (const std::string& name : ListFolderNames(native)) {
      std::string path;
      int version = 0;
      if (!ParseServedName(name, game, path, version)) continue;
      // In the folder layout a listed name lacks its folder, which must be put back before the
      // comparison with the wanted paths. In the other layout the name already holds the whole
      // path.
      if (layout == HostLayout::kFolders && !folder.empty()) path = folder + "\\" + path;
      if (wanted.count(path)) found[path].push_back(version);
    }
  }
  // Sorting through reverse iterators gives descending order: 3, 12, 7 becomes 12, 7, 3.
  for (auto& entry : found) std::sort(entry.second.rbegin(), entry.second.rend());
  return found;
}

bool UnpackServedBody(const Bytes& body, const std::string& relativePath, Bytes& content) {
  vmr::PackContents pack;
  if (vmr::DecodePackedFile(body.data(), body.size(), pack) != vmr::kPackOk) return false;
  // Demanding a single entry under the expected name keeps a resource that is itself a pack of
  // other files from being unpacked by mistake.
  if (pack.entries.size() != 1 || pack.entries[0].relativePath != relativePath) return false;
  // Copies the bytes out, since pack ends with this call.
  content.assign(pack.entries[0].data, pack.entries[0].data + pack.entries[0].size);
  return true;
}

bool WriteFileDeltas(const PublishOptions& options, const std::string& previousDir,
                     const NewFile& file, const std::vector<OlderServedFile>& older,
                     std::vector<vmr::ManifestEntry>& deltas, std::string& error) {
  const Bytes& content = *file.content;
  // Tests the new content alone: if it is too large, no older content can make the pair fit.
  // Having nothing to do counts as success.
  if (options.deltaDepth <= 0 || !DeltaPairFits(0, content.size())) return true;
  std::set<vmr::Sha256Digest> seen;
  int contents = 0;  // distinct older contents met, newest first
  for (const OlderServedFile& source : older) {
    // The depth limits distinct contents, not files or deltas. With depth 2 and older contents A,
    // A, B, C, the second A is passed over, B is the second content and C is not reached.
    if (contents >= options.deltaDepth) break;
    Bytes read;
    if (source.content == nullptr) {
      const std::string path = ServedFilePath(previousDir, source.servedPath, options.layout);
      uint64_t size = 0;
      if (!FileSize(path, size)) continue;
      // A plain file's size is its content's size, so an oversized one is ruled out without
      // reading it. For the other kinds the content size is known only after reading, and
      // MakeDelta checks it.
      if (source.kind == OlderServedFile::kPlain && !DeltaPairFits(size, 0)) {
        ++contents;  // a content of its own, too large for a delta
        continue;
      }
      if (!ReadOlderContent(path, file.relativePath, source.kind, read)) continue;
    }
    const Bytes& oldContent = source.content != nullptr ? *source.content : read;
    const vmr::Sha256Digest oldDigest = vmr::Sha256::Of(oldContent.data(), oldContent.size());
    // Comes before the count, so a version that repeats an earlier content does not use up depth.
    if (!seen.insert(oldDigest).second) continue;
    ++contents;
    Bytes delta;
    switch (MakeDelta(oldContent, content, options.deltaLevel, file.servedSize, delta, error)) {
      case DeltaResult::kFailed:
        error = file.relativePath + ": " + error;
        return false;
      case DeltaResult::kDoesNotPay:
        // Goes on with the next older file; the content stays counted although it gave no delta.
        continue;
      case DeltaResult::kMade:
        break;
    }
    const std::string served =
        DeltaServedName(file.relativePath, options.gameName, file.version, oldDigest);
    const std::string target = ServedFilePath(options.outDir, served, options.layout);
    if (!WriteFileBytes(target, delta.data(), delta.size())) {
      error = "cannot write " + target;
      return false;
    }
    // Added only after the write succeeded, so the list never names a delta that could not be
    // written. After a later failure it still holds the entries added before.
    deltas.push_back(DescribeServed(served, delta, false, delta));
  }
  return true;
}

}  // namespace publish
