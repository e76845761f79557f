/*
 * Turns a trust record into text and back, and answers lookups in between. ParseTrustRecord cuts
 * the text into lines, ParseLine sorts each by its keyword, and one bad line empties the whole
 * record. Game names and paths are folded the same way when stored and when looked up, so two
 * spellings meet in one entry. What FormatTrustRecord writes has to pass ParseLine again, so a
 * change to one side needs the matching change on the other.
 */
#include "download/trust/trust_record.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "download/manifest/manifest.h"

namespace vmr {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Capital digits fall through to -1, so a digest has one accepted spelling.
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ParseDigest(std::string_view text, Sha256Digest& digest) {
  if (text.size() != 64) return false;
  for (size_t i = 0; i < 32; ++i) {
    const int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // "1f" gives 1 * 16 + 15 = 31. A bad digit further on leaves the digest half filled, so it
    // counts only when true is returned.
    digest[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

// Decimal 1..2147483647 without leading zeros.
bool ParseVersion(std::string_view text, int& version) {
  if (text.empty() || text.size() > 10 || text[0] == '0') return false;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // At most ten digits keep the sum far inside long long, so the range can be tested afterwards:
  // 2147483648 gets this far and is refused.
  if (value > 0x7FFFFFFF) return false;
  version = static_cast<int>(value);
  return true;
}

bool HasControlByte(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// One line after its keyword: false for a line of another keyword.
bool Rest(std::string_view line, std::string_view keyword, std::string_view& rest) {
  if (line.size() <= keyword.size() + 1 || line.compare(0, keyword.size(), keyword) != 0 ||
      line[keyword.size()] != ' ')
    return false;
  rest = line.substr(keyword.size() + 1);
  return true;
}

// Read once per run for every file of the game: no copies but the kept path.
bool ParseLine(std::string_view line, TrustRecord& record) {
  std::string_view rest;
  if (Rest(line, "file", rest)) {
    Sha256Digest digest{};
    if (rest.size() < 66 || rest[64] != ' ' || !ParseDigest(rest.substr(0, 64), digest)) return false;
    std::string path(rest.substr(65));
    // The path must already be in key form, because Verified and Forget look it up by its key and
    // would miss another spelling.
    if (path.empty() || HasControlByte(path) || path != TrustPathKey(path)) return false;
    // emplace fails on a path seen before, so a duplicate refuses the record instead of letting
    // one digest win.
    return record.verifiedFiles.emplace(std::move(path), digest).second;
  }
  if (Rest(line, "folder", rest)) return true;
  if (Rest(line, "signed", rest)) {
    if (rest != "1") return false;
    record.signedBefore = true;
    return true;
  }
  if (Rest(line, "game", rest)) {
    const size_t blank = rest.find(' ');
    int version = 0;
    if (blank == std::string_view::npos) return false;
    const std::string game(rest.substr(0, blank));
    if (!IsValidManifestGameName(game) || !ParseVersion(rest.substr(blank + 1), version)) return false;
    return record.highestVersion.emplace(FoldPathCase(game), version).second;
  }
  return false;
}

}  // namespace

int TrustRecord::HighestVersion(const std::string& game) const {
  auto found = highestVersion.find(FoldPathCase(game));
  return found == highestVersion.end() ? 0 : found->second;
}

void TrustRecord::RaiseVersion(const std::string& game, int version) {
  // A new game starts at 0, and a version of 0 or less leaves it there. FormatTrustRecord skips
  // such an entry, since ParseVersion would refuse it.
  int& highest = highestVersion[FoldPathCase(game)];
  if (version > highest) highest = version;
}

bool TrustRecord::Verified(const std::string& relativePath, const Sha256Digest& digest) const {
  auto found = verifiedFiles.find(TrustPathKey(relativePath));
  return found != verifiedFiles.end() && found->second == digest;
}

void TrustRecord::SetVerified(const std::string& relativePath, const Sha256Digest& digest) {
  const std::string key = TrustPathKey(relativePath);
  if (key.empty() || HasControlByte(key)) return;  // never recorded, so checked again
  verifiedFiles[key] = digest;
}

bool TrustRecord::Forget(const std::string& relativePath) {
  return verifiedFiles.erase(TrustPathKey(relativePath)) != 0;
}

std::string TrustPathKey(const std::string& relativePath) {
  std::string key = relativePath;
  for (char& c : key) {
    // Runs before the leading parts are dropped, so "./Web/A.txt" ends as "web\a.txt". '/' is
    // never the second byte of a code page 936 character, so a plain byte swap is enough.
    if (c == '/') c = '\\';
  }
  while (key.compare(0, 2, ".\\") == 0) key.erase(0, 2);
  return FoldPathCase(key);
}

std::string FormatTrustRecord(const TrustRecord& record, const std::string& dataFolder) {
  std::string folder;
  for (char c : dataFolder) {
    if (c != '\n' && c != '\r') folder += c;
  }
  std::string text = std::string(kTrustRecordTag) + "\n";
  if (!folder.empty()) text += "folder " + folder + "\n";
  if (record.signedBefore) text += "signed 1\n";
  for (const auto& game : record.highestVersion) {
    if (game.second > 0) text += "game " + game.first + " " + std::to_string(game.second) + "\n";
  }
  // In path order: the same record gives the same text.
  std::vector<const std::pair<const std::string, Sha256Digest>*> files;
  files.reserve(record.verifiedFiles.size());
  for (const auto& file : record.verifiedFiles) files.push_back(&file);
  std::sort(files.begin(), files.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  text.reserve(text.size() + files.size() * 100);
  for (const auto* file : files) {
    text += "file ";
    text += DigestHex(file->second);
    text += ' ';
    text += file->first;
    text += '\n';
  }
  return text;
}

bool ParseTrustRecord(const char* data, size_t size, TrustRecord& record) {
  record = TrustRecord();
  if (size > kMaxTrustRecordBytes) return false;
  const std::string_view text(data, size);
  const std::string_view tag = kTrustRecordTag;
  // The line end after the tag keeps "zarn-trust 10" out, and the one at the very end catches a
  // text cut in the middle of a line.
  if (text.size() <= tag.size() || text.compare(0, tag.size(), tag) != 0 || text[tag.size()] != '\n' ||
      text.back() != '\n')
    return false;
  record.verifiedFiles.reserve(size / 80);
  size_t start = tag.size() + 1;
  while (start < text.size()) {
    // Finds a line end each time, since the text was checked to finish with one.
    const size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end - start);
    if (line.find('\r') != std::string_view::npos || !ParseLine(line, record)) {
      record = TrustRecord();
      return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace vmr
