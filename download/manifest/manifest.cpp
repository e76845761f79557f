/*
 * Reads and writes the manifest text and keeps its entries in file order, with an index by
 * case-folded path. ParseManifest bounds the size, runs CheckLines over the whole text, then has
 * LineReader hand out lines for ParseHeader and ParseFileLine; the result is collected in a local
 * Manifest and moved out only on success. FormatManifest applies the same name, path and size
 * rules on the way out. The helpers refuse a second spelling of a value, which is what makes an
 * accepted text identical to the written one.
 */
#include "download/manifest/manifest.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vmr {
namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// The blank lies below '!' and so gets escaped, which leaves it free to separate fields; the
// backslash lies inside the range and is written as it is.
bool IsLiteralPathByte(unsigned char c) { return c >= '!' && c <= '~' && c != '%'; }

// Lower-case digits are refused here, and upper-case ones in LowerHexValue, because taking both
// would give one manifest several texts.
int UpperHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int LowerHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A decoded served path: relative, backslash-separated, every component a name.
bool IsValidServedPath(const std::string& path) {
  if (path.empty() || path.size() > kMaxManifestPathBytes) return false;
  if (path.find('/') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t end = path.find('\\', start);
    size_t length = (end == std::string::npos ? path.size() : end) - start;
    // Catches a leading, doubled or trailing backslash: after a trailing one the next pass starts
    // at the end of the path and finds length 0.
    if (length == 0) return false;
    // Compares the component with as many dots as it is long, so "." and ".." are refused while
    // "..." and ".a" pass.
    if ((length == 1 || length == 2) && path.compare(start, length, std::string(length, '.')) == 0)
      return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::string EncodePath(const std::string& path) {
  std::string text;
  for (unsigned char c : path) {
    if (IsLiteralPathByte(c)) {
      text += char(c);
    } else {
      text += '%';
      text += kHexDigits[c >> 4];
      text += kHexDigits[c & 15];
    }
  }
  return text;
}

bool DecodePath(const std::string& text, std::string& path) {
  path.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c != '%') {
      if (!IsLiteralPathByte(c)) return false;
      path += char(c);
      continue;
    }
    // An escape takes three bytes, so with fewer left the reads at i + 1 and i + 2 would pass the
    // end.
    if (text.size() - i < 3) return false;
    int high = UpperHexValue(text[i + 1]), low = UpperHexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    unsigned char decoded = static_cast<unsigned char>(high * 16 + low);
    if (IsLiteralPathByte(decoded)) return false;  // one spelling per path
    path += char(decoded);
    i += 2;
  }
  // The length limit applies to the decoded bytes; the escaped text may be up to three times as
  // long.
  return IsValidServedPath(path);
}

// A decimal without leading zeros, at most `limit`.
bool ParseNumber(const std::string& text, uint64_t limit, uint64_t& value) {
  // Takes "0" but refuses "007" and the empty text.
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + uint64_t(c - '0');  // 19 digits stay below 2^64
  }
  return value <= limit;
}

bool ParseSize(const std::string& text, uint64_t& value) { return ParseNumber(text, kMaxManifestFileSize, value); }

// Each byte comes from two digits, the high one first: "a3" gives 10 * 16 + 3 = 163. A failure can
// leave the first bytes of the digest already overwritten.
bool ParseDigest(const std::string& text, Sha256Digest& digest) {
  if (text.size() != 64) return false;
  for (size_t i = 0; i < 32; ++i) {
    int high = LowerHexValue(text[2 * i]), low = LowerHexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    digest[i] = uint8_t(high * 16 + low);
  }
  return true;
}

// "<keyword> <value>" with the exact keyword; the value is the rest of the line.
bool HeaderValue(const std::string& line, const char* keyword, std::string& value) {
  size_t length = strlen(keyword);
  // The size test comes first, so that line[length] exists and the value has at least one byte; a
  // keyword followed by just a blank is refused.
  if (line.size() <= length + 1 || line.compare(0, length, keyword) != 0 || line[length] != ' ')
    return false;
  value = line.substr(length + 1);
  return true;
}

// Two blanks in a row give an empty field, which the field count or that field's own parser then
// refuses.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t end = line.find(' ', start);
    fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // Stopping at the sixth field bounds the work on a line full of blanks; six is already a count
    // that ParseFileLine refuses.
    if (end == std::string::npos || fields.size() > 5) return fields;
    start = end + 1;
  }
}

// Checks the text's lines without keeping them: false when a line holds a CR or a
// NUL, or the last one lacks its LF; then *badLine is its 1-based number. *lineCount
// is the number of lines.
bool CheckLines(const char* data, size_t size, size_t* lineCount, size_t* badLine) {
  *lineCount = 0;
  size_t start = 0;
  while (start < size) {
    const void* found = memchr(data + start, '\n', size - start);
    const size_t end = found ? size_t(static_cast<const char*>(found) - data) : size;
    // The LF is searched for first, so the CR and NUL searches cover just this line and the number
    // reported is that of the first bad line.
    if (!found || memchr(data + start, '\r', end - start) || memchr(data + start, '\0', end - start)) {
      *badLine = *lineCount + 1;
      return false;
    }
    ++*lineCount;
    start = end + 1;
  }
  return true;
}

// Hands out the lines of a text that CheckLines accepted, one at a time.
class LineReader {
 public:
  // Keeps a pointer into the caller's text, which must outlive the reader.
  LineReader(const char* data, size_t size) : m_data(data), m_size(size) {}
  bool Next(std::string& line) {
    if (m_at >= m_size) return false;
    const char* end = static_cast<const char*>(memchr(m_data + m_at, '\n', m_size - m_at));
    // Relies on CheckLines having found an LF at the end of each line, so end is not null. The
    // line is copied without its LF, and m_at moves just past it.
    line.assign(m_data + m_at, end);
    m_at = size_t(end - m_data) + 1;
    return true;
  }

 private:
  const char* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// Fields are checked from left to right and the first bad one decides the status. The field count
// alone tells a plain line (3) from a packed one (5).
ManifestStatus ParseFileLine(const std::string& line, ManifestEntry& entry) {
  std::vector<std::string> fields = SplitFields(line);
  if (fields.size() != 3 && fields.size() != 5) return ManifestStatus::kBadLine;
  if (!DecodePath(fields[0], entry.servedPath)) return ManifestStatus::kBadPath;
  if (!ParseSize(fields[1], entry.servedSize)) return ManifestStatus::kBadNumber;
  if (!ParseDigest(fields[2], entry.servedDigest)) return ManifestStatus::kBadDigest;
  entry.packed = fields.size() == 5;
  if (!entry.packed) return ManifestStatus::kOk;
  if (!ParseSize(fields[3], entry.unpackedSize)) return ManifestStatus::kBadNumber;
  if (!ParseDigest(fields[4], entry.unpackedDigest)) return ManifestStatus::kBadDigest;
  return ManifestStatus::kOk;
}

ManifestStatus ParseHeader(LineReader& lines, Manifest& manifest, size_t& count, size_t& faultLine) {
  std::string line, game, version, files;
  uint64_t number = 0;
  // Set before each read, so that a missing line is reported under the number it would have had.
  faultLine = 1;
  if (!lines.Next(line) || line != kManifestFormatTag) return ManifestStatus::kBadHeader;
  faultLine = 2;
  if (!lines.Next(line) || !HeaderValue(line, "game", game) || !IsValidManifestGameName(game))
    return ManifestStatus::kBadHeader;
  faultLine = 3;
  if (!lines.Next(line) || !HeaderValue(line, "version", version) || !ParseNumber(version, kMaxManifestVersion, number) ||
      number == 0)
    return ManifestStatus::kBadHeader;
  manifest.gameName = game;
  manifest.version = int(number);
  faultLine = 4;
  // Counts up to 2147483647 pass as well-formed, so 300000 ends as kTooLarge at the next check,
  // while 3000000000 is a kBadHeader.
  if (!lines.Next(line) || !HeaderValue(line, "files", files) || files.size() > 10 ||
      !ParseNumber(files, kMaxManifestVersion, number))
    return ManifestStatus::kBadHeader;
  if (number > kMaxManifestFiles) return ManifestStatus::kTooLarge;
  count = size_t(number);
  return ManifestStatus::kOk;
}

}  // namespace

// Paths are compared byte for byte, letter case included, unlike in Find. The unpacked fields
// count just for packed entries, since they mean nothing in a plain one.
bool ManifestEntry::operator==(const ManifestEntry& other) const {
  return servedPath == other.servedPath && servedSize == other.servedSize &&
         servedDigest == other.servedDigest && packed == other.packed &&
         (!packed || (unpackedSize == other.unpackedSize && unpackedDigest == other.unpackedDigest));
}

const char* ManifestStatusText(ManifestStatus status) {
  switch (status) {
    case ManifestStatus::kOk: return "ok";
    case ManifestStatus::kTooLarge: return "manifest too large";
    case ManifestStatus::kBadHeader: return "bad manifest header";
    case ManifestStatus::kBadLine: return "bad manifest line";
    case ManifestStatus::kBadPath: return "bad served path";
    case ManifestStatus::kBadNumber: return "bad size";
    case ManifestStatus::kBadDigest: return "bad SHA-256 digest";
    case ManifestStatus::kDuplicatePath: return "path listed twice";
    case ManifestStatus::kCountMismatch: return "file count does not match";
  }
  return "unknown manifest status";
}

bool Manifest::Add(ManifestEntry&& entry) {
  // The stored index is the position the entry is about to take, so this must come before
  // push_back. Indexes stay right when the vector grows, whereas a pointer from Find may not
  // outlive a later Add. A duplicate is not moved from.
  if (!m_byFoldedPath.emplace(FoldPathCase(entry.servedPath), m_entries.size()).second)
    return false;
  m_entries.push_back(std::move(entry));
  return true;
}

void Manifest::Reserve(size_t count) {
  m_entries.reserve(count);
  m_byFoldedPath.reserve(count);
}

const ManifestEntry* Manifest::Find(const std::string& servedPath) const {
  auto found = m_byFoldedPath.find(FoldPathCase(servedPath));
  return found == m_byFoldedPath.end() ? nullptr : &m_entries[found->second];
}

ManifestStatus FormatManifest(const Manifest& manifest, std::string& text) {
  text.clear();
  if (!IsValidManifestGameName(manifest.gameName) || manifest.version < 1) return ManifestStatus::kBadHeader;
  if (manifest.Entries().size() > kMaxManifestFiles) return ManifestStatus::kTooLarge;
  // Built apart from text and swapped in at the end, so that an early return leaves text empty.
  std::string out = std::string(kManifestFormatTag) + "\ngame " + manifest.gameName +
                    "\nversion " + std::to_string(manifest.version) + "\nfiles " +
                    std::to_string(manifest.Entries().size()) + "\n";
  for (const ManifestEntry& entry : manifest.Entries()) {
    if (!IsValidServedPath(entry.servedPath)) return ManifestStatus::kBadPath;
    if (entry.servedSize > kMaxManifestFileSize ||
        (entry.packed && entry.unpackedSize > kMaxManifestFileSize))
      return ManifestStatus::kBadNumber;
    out += EncodePath(entry.servedPath) + " " + std::to_string(entry.servedSize) + " " +
           DigestHex(entry.servedDigest);
    if (entry.packed)
      out += " " + std::to_string(entry.unpackedSize) + " " + DigestHex(entry.unpackedDigest);
    out += "\n";
  }
  // The reader refuses a longer text, so one that was written anyway could not be read back.
  if (out.size() > kMaxManifestBytes) return ManifestStatus::kTooLarge;
  text.swap(out);
  return ManifestStatus::kOk;
}

ManifestStatus ParseManifest(const char* data, size_t size, Manifest& manifest, size_t* line) {
  manifest = Manifest();
  size_t faultLine = 0;
  ManifestStatus status = ManifestStatus::kOk;
  size_t lineCount = 0;
  size_t count = 0;
  Manifest parsed;
  LineReader lines(data, size);
  // The lines are read in place: memory follows the entries, never the line count.
  if (size > kMaxManifestBytes) {
    status = ManifestStatus::kTooLarge;
  } else if (!CheckLines(data, size, &lineCount, &faultLine)) {
    status = ManifestStatus::kBadLine;
  } else {
    // An accepted header means the text has at least four lines, so lineCount - 4 cannot wrap here
    // or after the loop.
    status = ParseHeader(lines, parsed, count, faultLine);
    // Neither the header's count nor the number of lines reserves more than the text
    // can hold: every file line takes at least kMinManifestFileLineBytes.
    if (status == ManifestStatus::kOk)
      parsed.Reserve(std::min({count, lineCount - 4, size / kMinManifestFileLineBytes}));
  }
  std::string text;
  for (size_t i = 4; status == ManifestStatus::kOk && lines.Next(text); ++i) {
    faultLine = i + 1;
    ManifestEntry entry;
    if (i - 4 >= count) status = ManifestStatus::kCountMismatch;
    else if ((status = ParseFileLine(text, entry)) != ManifestStatus::kOk) break;
    else if (!parsed.Add(std::move(entry))) status = ManifestStatus::kDuplicatePath;
  }
  // True when there are too few file lines, as a surplus one has already ended the loop with its
  // own number. No single line is at fault then, hence 0.
  if (status == ManifestStatus::kOk && lineCount - 4 != count) {
    status = ManifestStatus::kCountMismatch;
    faultLine = 0;
  }
  if (line) *line = status == ManifestStatus::kOk ? 0 : faultLine;
  if (status == ManifestStatus::kOk) manifest = std::move(parsed);
  return status;
}

// For "kvrq" and 3 the file name is "Manifest.kvrq.3.txt". The arguments are not checked here.
std::string ManifestServedPath(const std::string& gameName, int version) {
  return "DownloadCfg\\Manifest." + gameName + "." + std::to_string(version) + ".txt";
}

std::string ManifestSignatureServedPath(const std::string& gameName, int version) {
  return ManifestServedPath(gameName, version) + ".p7s";
}

std::string FoldPathCase(const std::string& path) {
  std::string folded = path;
  for (size_t i = 0; i < folded.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(folded[i]);
    // A byte in this range leads a pair, so in 0x81 0x41 the second byte is kept although alone it
    // would be 'A'. A lead byte at the very end simply ends the loop.
    if (c >= 0x81 && c <= 0xFE) {
      ++i;  // the trail byte of a double-byte character is no letter
    } else if (c >= 'A' && c <= 'Z') {
      folded[i] = char(c - 'A' + 'a');
    }
  }
  return folded;
}

// Reader and writer share this rule. A name that passes holds no blank, LF, dot or backslash, so
// it can neither break its header line nor add a component to ManifestServedPath.
bool IsValidManifestGameName(const std::string& name) {
  if (name.empty() || name.size() > 31) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '_' || c == '-'))
      return false;
  return true;
}

}  // namespace vmr
