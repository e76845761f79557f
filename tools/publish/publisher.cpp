/*
 * Publishes a game folder as versioned served files, keeping what the previous publication already
 * serves unchanged. Publish checks the options, loads the previous catalog and refuses unsuitable
 * names before any output is written; worker threads then run PublishFile, each job filling its
 * own FileResult. Back on one thread, the results are gathered in listing order into the catalog,
 * the report and the manifest. The workers read `previous` without a lock, so it has to be
 * complete before PublishFiles starts.
 */
#include "tools/publish/publisher.h"

#include "download/catalog/catalog_names.h"
#include "download/catalog/catalog_record.h"
#include "tools/publish/file_deltas.h"
#include "tools/publish/host_files.h"
#include "download/catalog/pack_file.h"
#include "tools/publish/manifest_output.h"
#include "tools/publish/pack_decision.h"
#include "tools/publish/pack_writer.h"
#include "tools/publish/parallel_jobs.h"
#include "download/catalog/section_list_file.h"
#include "download/manifest/manifest.h"
#include "common/install_layout.h"
#include "common/settings/ini_reader.h"
#include "common/text_trim.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <set>

namespace publish {
namespace {

using common::kServedVersionFile;
using common::ServedName;
const char kEntrySection[] = "Default";

using Bytes = std::vector<uint8_t>;

// Cuts at either line-end character, so "a\r\nb" gives "a", "" and "b", and an empty text gives
// one empty line. The caller has to skip empty lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The input only points into `data`, which therefore has to stay unchanged until the encoding
// returns.
bool PackOne(const std::string& path, const Bytes& data, int level, Bytes& body,
             std::string& error) {
  PackInput input;
  input.relativePath = path;
  input.data = data.data();
  input.size = data.size();
  return EncodePackedFile({input}, level, body, error);
}

// The content of `relativePath` in a served body: the body itself, or its entry.
bool ServedContent(const Bytes& body, bool compressed, const std::string& relativePath,
                   Bytes& content) {
  if (!compressed) {
    content = body;
    return true;
  }
  return UnpackServedBody(body, relativePath, content);
}

// What the new publication is compared with. `dir` is set even when `present` is false, and after
// a change of game the other fields still hold the old game's values, so test `present` before
// using them.
struct Previous {
  bool present = false;
  std::string dir;
  int version = 0;
  std::string game;
  vmr::SectionMap catalog;
  OlderVersions olderVersions;  // served files of older publications still in `dir`
};

// Goes from the version file to the catalog: the version, game and suffix type read first make up
// the catalog's served name. `present` is set last, so a failure on the way never leaves a
// half-loaded publication marked as usable. True with `present` false means there is nothing to
// compare with.
bool LoadPrevious(const PublishOptions& options, Previous& previous, std::string& error) {
  previous.dir = options.previousDir.empty() ? options.outDir : options.previousDir;
  Bytes versionFile;
  if (!ReadFileBytes(ServedFilePath(previous.dir, kServedVersionFile, options.layout), versionFile)) {
    // A missing version file is an error only when the caller named the previous folder. With the
    // output folder taken by default, it means that nothing was published there yet.
    if (!options.previousDir.empty()) {
      error = "no publication in " + options.previousDir + " (" + kServedVersionFile + " missing)";
      return false;
    }
    return true;  // a first publication
  }
  // Read as the engine reads it, through the private-profile functions.
  common::IniReader ini(
      std::string_view(reinterpret_cast<const char*>(versionFile.data()), versionFile.size()));
  // A missing key or a text that is no number reads as version 0.
  previous.version = atoi(ini.Find("Version", "Version").value_or("").c_str());
  previous.game = ini.Find("Version", "GameName").value_or("");
  // The suffix type comes from the previous publication, not from options.cfgNames: this run may
  // use the other naming, and the old catalog would then not be found.
  bool cfg = atoi(ini.Find("ConfigSuffix", "Type").value_or("").c_str()) == 1;
  std::string catalogName = vmr::CatalogNameVariant(vmr::kServerCatalog, cfg);
  std::string served = ServedName(catalogName, previous.game, previous.version);
  Bytes body, text;
  // Unpacked without asking, because PublishCatalog packs every catalog whatever the pack mode.
  // The entry inside carries the catalog's plain name, not its served one.
  if (!ReadFileBytes(ServedFilePath(previous.dir, served, options.layout), body) ||
      !ServedContent(body, true, catalogName, text)) {
    error = "previous publication in " + previous.dir + " has no readable " + served;
    return false;
  }
  vmr::ParseSectionText(reinterpret_cast<const char*>(text.data()), text.size(),
                        previous.catalog);
  previous.present = true;
  return true;
}

// Without a list file every published file is an entry. Otherwise the entries keep the order of
// the list, and the first unknown name ends the run.
bool ReadEntryList(const PublishOptions& options, const std::vector<std::string>& files,
                   std::vector<std::string>& entries, std::string& error) {
  if (options.entryListFile.empty()) {
    entries = files;
    return true;
  }
  Bytes text;
  if (!ReadFileBytes(options.entryListFile, text)) {
    error = "cannot read the entry list " + options.entryListFile;
    return false;
  }
  // Used for lookup only. The comparison is exact, so a line that differs from the listed file in
  // letter case is refused.
  std::set<std::string> known(files.begin(), files.end());
  for (std::string line : SplitLines(std::string(text.begin(), text.end()))) {
    line = common::Trim(line);
    if (line.empty()) continue;
    // Lets an operator write either separator: "maps/a.dat" is looked up and stored as
    // "maps\a.dat".
    for (char& c : line)
      if (c == '/') c = '\\';
    if (!known.count(line)) {
      error = "entry list names a file that is not in the game folder: " + line;
      return false;
    }
    entries.push_back(line);
  }
  return true;
}

// Progress lines on the caller's stream, from any thread: every file with --verbose,
// otherwise at most one a second and the last one.
class Progress {
 public:
  Progress(const PublishOptions& options, size_t fileCount)
      : m_out(options.progress), m_verbose(options.verbose), m_count(fileCount) {}

  void FileDone(const std::string& path, const std::string& what) {
    if (!m_out) return;
    // Counting, the time test and the printing share one lock, so the printed counts rise and
    // lines from two threads do not mix.
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_done;
    auto now = std::chrono::steady_clock::now();
    if (m_verbose || m_done == m_count || now - m_last >= std::chrono::seconds(1)) {
      fprintf(m_out, "zarnpublish: [%zu/%zu] %s (%s)\n", m_done, m_count, path.c_str(), what.c_str());
      fflush(m_out);
      m_last = now;
    }
  }

 private:
  FILE* m_out;
  bool m_verbose;
  size_t m_count;
  std::mutex m_mutex;
  size_t m_done = 0;
  // Starts at construction, not at zero, so without --verbose the first line waits a full second
  // unless the last file is done sooner.
  std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

bool WriteServed(const PublishOptions& options, const std::string& served, const Bytes& body,
                 std::string& error) {
  std::string path = ServedFilePath(options.outDir, served, options.layout);
  if (WriteFileBytes(path, body.data(), body.size())) return true;
  error = "cannot write " + path;
  return false;
}

// What publishing one resource file gave; written by one job, read after all ended.
struct FileResult {
  // For an unchanged file this is the previous record word for word. Its old version number stays,
  // and with it the served name that clients already know.
  std::string catalogLine;
  vmr::ManifestEntry served;
  bool changed = false;
  bool packed = false;
  bool tooLargeToPack = false;  // served plain: too large for a packed file
  std::vector<vmr::ManifestEntry> deltas;
  std::string error;
};

// A catalog record holds sizes as int: a larger size is written as the largest int,
// as the record's reader takes it; the signed manifest gives the size itself.
int CatalogSize(uint64_t size) { return size > uint64_t(INT_MAX) ? INT_MAX : int(size); }

// A file too large to publish from memory: served plain, copied and hashed in pieces.
// Unchanged when the previous publication serves it plain with the same bytes.
bool PublishLargeFile(const PublishOptions& options, const Previous& previous, int version,
                      const std::string& relativePath, uint64_t sourceSize, FileResult& result) {
  const std::string source = JoinNative(options.sourceDir, relativePath);
  // With packing switched off the file would be plain anyway, so it is not reported as too large.
  result.tooLargeToPack = options.packMode != PackMode::kNone;
  auto found = previous.present ? previous.catalog.find(relativePath) : previous.catalog.end();
  if (found != previous.catalog.end() && !found->second.empty()) {
    // The record's own version, not the previous publication's, names the served file: a file last
    // changed in version 5 still has its version 5 name in publication 7.
    vmr::CatalogRecord record(found->second.front());
    const std::string served = ServedName(relativePath, previous.game, record.m_nVersion);
    const std::string servedFile = ServedFilePath(previous.dir, served, options.layout);
    uint64_t oldSize = 0, newSize = 0;
    vmr::Sha256Digest oldDigest{}, newDigest{};
    // Cheap tests come first: the packed flag and the sizes are compared before two large files
    // are read through. The sizes found while hashing are compared again, in case a file changed
    // length in between.
    if (!record.IsCompressed() && FileSize(servedFile, oldSize) && oldSize == sourceSize &&
        HashFile(servedFile, oldSize, oldDigest) && HashFile(source, newSize, newDigest) &&
        oldSize == newSize && oldDigest == newDigest) {
      result.catalogLine = found->second.front();
      result.served.servedPath = served;
      result.served.servedSize = newSize;
      result.served.servedDigest = newDigest;
      // The file already stands in the output folder under this name; copying it would mean
      // writing it onto itself.
      if (previous.dir == options.outDir) return true;
      // The copy is hashed as it is made and compared with the digest already put in the result,
      // so a served file that changed since the comparison is refused instead of being listed with
      // a wrong digest.
      if (CopyFileHashing(servedFile, ServedFilePath(options.outDir, served, options.layout), oldSize, oldDigest) &&
          oldSize == newSize && oldDigest == newDigest)
        return true;
      result.error = "cannot copy " + servedFile;
      return false;
    }
  }
  const std::string served = ServedName(relativePath, options.gameName, version);
  const std::string servedFile = ServedFilePath(options.outDir, served, options.layout);
  // Taken from the copying itself, not from `sourceSize`, so the record and the manifest describe
  // the bytes that were copied even if the source changed after it was measured.
  uint64_t size = 0;
  vmr::Sha256Digest digest{};
  if (!CopyFileHashing(source, servedFile, size, digest)) {
    result.error = "cannot copy " + relativePath + " to " + servedFile;
    return false;
  }
  // The two zeros are the packed flag and the packed size, as for a plain file in
  // PublishChangedFile.
  result.catalogLine = vmr::FormatCatalogRecord(version, 0, 0, CatalogSize(size), {relativePath});
  result.changed = true;
  result.served.servedPath = served;
  result.served.servedSize = size;
  result.served.servedDigest = digest;
  return true;
}

// Serves the new content of a file at `version`, packed or plain.
bool PublishChangedFile(const PublishOptions& options, int version, const std::string& relativePath,
                        const Bytes& content, FileResult& result) {
  bool packed = false;
  Bytes packedBody;
  if (!DecidePacking(relativePath, content, options.packMode, options.level, packed, packedBody,
                     result.error))
    return false;
  // A reference, so plain content is served from the caller's buffer without a second copy in
  // memory.
  const Bytes& body = packed ? packedBody : content;
  // Content of 1000 bytes packed to 400 is recorded with flag 1 and sizes 400 and 1000; served
  // plain, with flag 0 and sizes 0 and 1000.
  result.catalogLine = vmr::FormatCatalogRecord(version, packed ? 1 : 0,
                                                packed ? int(body.size()) : 0,
                                                int(content.size()), {relativePath});
  result.changed = true;
  result.packed = packed;
  std::string served = ServedName(relativePath, options.gameName, version);
  result.served = DescribeServed(served, body, packed, content);
  return WriteServed(options, served, body, result.error);
}

// The older served files of a path a delta may start from, newest first: the previous
// publication's (with `previousContent`, its content when already read), then those of
// older publications still in the previous tree.
std::vector<OlderServedFile> OlderServedFiles(const Previous& previous, const std::string& relativePath,
                                              const Bytes* previousContent) {
  std::vector<OlderServedFile> older;
  if (!previous.present) return older;
  // One above the previous version, so that a file the previous catalog does not list may still
  // start from any version up to that one. When the catalog lists the file, the bound drops to the
  // record's version, which keeps that version from being added twice. With publication 7, a
  // record at version 5 and stored versions 5, 4 and 2, the result is 5 from the record, then 4
  // and 2.
  int below = previous.version + 1;
  auto found = previous.catalog.find(relativePath);
  if (found != previous.catalog.end() && !found->second.empty()) {
    vmr::CatalogRecord record(found->second.front());
    older.push_back({ServedName(relativePath, previous.game, record.m_nVersion),
                     record.IsCompressed() ? OlderServedFile::kPacked : OlderServedFile::kPlain, previousContent});
    below = record.m_nVersion;
  }
  auto versions = previous.olderVersions.find(relativePath);
  if (versions == previous.olderVersions.end()) return older;
  // Keeps the order of the stored list. The packed or plain form is left at its default here,
  // since the catalog at hand describes only the recorded version.
  for (int version : versions->second)
    if (version < below) older.push_back({ServedName(relativePath, previous.game, version)});
  return older;
}

// Publishes one resource file. Runs on any publishing thread: reads only shared
// inputs, writes only its own result and its own served file.
bool PublishFile(const PublishOptions& options, const Previous& previous, int version,
                 const std::string& relativePath, FileResult& result) {
  uint64_t sourceSize = 0;
  // When the size cannot be taken, the file goes on to the normal path, where the failed read
  // gives the error.
  if (FileSize(JoinNative(options.sourceDir, relativePath), sourceSize) && !FitsPackedFile(sourceSize))
    return PublishLargeFile(options, previous, version, relativePath, sourceSize, result);
  Bytes content;
  if (!ReadFileBytes(JoinNative(options.sourceDir, relativePath), content)) {
    result.error = "cannot read " + relativePath;
    return false;
  }
  if (!FitsPackedFile(content.size())) {  // grew since its size was taken
    result.error = "file changed while published: " + relativePath;
    return false;
  }

  // The previous publication's content, read once: to find the file unchanged, else as
  // the first older content a delta starts from.
  Bytes oldContent;
  bool oldRead = false;
  auto found = previous.present ? previous.catalog.find(relativePath) : previous.catalog.end();
  if (found != previous.catalog.end() && !found->second.empty()) {
    vmr::CatalogRecord record(found->second.front());
    std::string served = ServedName(relativePath, previous.game, record.m_nVersion);
    Bytes body;
    // A served file that is missing or does not unpack is no error: `oldRead` stays false, the
    // file is published as changed, and no old content is handed to the deltas.
    oldRead = ReadFileBytes(ServedFilePath(previous.dir, served, options.layout), body) &&
              ServedContent(body, record.IsCompressed(), relativePath, oldContent);
    // Compares unpacked contents, not served bodies. A new pack mode or level alone therefore
    // leaves the file unchanged, and it keeps its old body and form.
    if (oldRead && oldContent == content) {
      result.catalogLine = found->second.front();
      result.packed = record.IsCompressed();
      result.served = DescribeServed(served, body, result.packed, content);
      bool sameTree = previous.dir == options.outDir;
      // With a separate previous folder the old body still has to be written to the output, or the
      // catalog would name a file that is not there.
      return sameTree || WriteServed(options, served, body, result.error);
    }
  }

  // Comes before the deltas because the served size they are given is known only once the body has
  // been made.
  if (!PublishChangedFile(options, version, relativePath, content, result)) return false;
  NewFile file;
  file.relativePath = relativePath;
  file.version = version;
  // Points at the local buffer, as the old content below does; both outlive the WriteFileDeltas
  // call.
  file.content = &content;
  file.servedSize = result.served.servedSize;
  return WriteFileDeltas(options, previous.dir, file,
                         OlderServedFiles(previous, relativePath, oldRead ? &oldContent : nullptr), result.deltas,
                         result.error);
}

// What a progress line says of a published file.
std::string Outcome(const FileResult& result) {
  // The order of the tests matters: an unchanged file says "unchanged" even if it is packed. A
  // changed one with two deltas of 1000 and 500 bytes reads "packed, 2 deltas, 1500 bytes".
  std::string outcome = !result.changed        ? "unchanged"
                        : result.packed         ? "packed"
                        : result.tooLargeToPack ? "plain, too large to pack"
                                                : "plain";
  if (result.deltas.empty()) return outcome;
  uint64_t bytes = 0;
  for (const vmr::ManifestEntry& delta : result.deltas) bytes += delta.servedSize;
  return outcome + ", " + std::to_string(result.deltas.size()) +
         (result.deltas.size() == 1 ? " delta, " : " deltas, ") + std::to_string(bytes) + " bytes";
}

// Publishes every resource file on the option's threads, larger files first (so that
// no large one is left alone at the end); the results keep the order of `files`.
bool PublishFiles(const PublishOptions& options, const Previous& previous, int version,
                  const std::vector<std::string>& files, std::vector<FileResult>& results,
                  std::string& error) {
  std::vector<size_t> order(files.size());
  std::vector<uint64_t> sizes(files.size(), 0);
  for (size_t i = 0; i < files.size(); ++i) {
    order[i] = i;
    // The outcome is ignored because the size only steers the order of work; PublishFile takes it
    // again and reports a file it cannot read.
    FileSize(JoinNative(options.sourceDir, files[i]), sizes[i]);
  }
  // Sizes 10, 500 and 90 give the order 1, 2, 0. Files of equal size keep their listing order, so
  // the same folder gives the same order on every run.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });

  // Sized in full before any thread starts. The jobs hold references into this vector, and growing
  // it later would leave them dangling.
  results.assign(files.size(), FileResult());
  Progress progress(options, files.size());
  size_t failed = RunJobs(files.size(), ThreadCount(options.threads), [&](size_t job) {
    size_t i = order[job];
    bool ok = false;
    // RunJobs would also catch the exception but would lose its text; caught here, the reason
    // reaches the operator.
    try {
      ok = PublishFile(options, previous, version, files[i], results[i]);
    } catch (const std::exception& e) {
      results[i].error = "cannot publish " + files[i] + ": " + e.what();
    }
    if (ok) progress.FileDone(files[i], Outcome(results[i]));
    return ok;
  });
  if (failed == files.size()) return true;
  // RunJobs returns a job number, not a file index, so it goes through `order`: with the order 1,
  // 2, 0, failed job 2 is file 0.
  error = results[order[failed]].error;
  return false;
}

// Packs the text under the catalog's plain name and serves it under the versioned one.
// LoadPrevious looks for exactly these two names on the next run, so both functions must build
// them alike.
bool PublishCatalog(const PublishOptions& options, vmr::CatalogId id, int version,
                    const vmr::SectionMap& sections, vmr::ManifestEntry& served,
                    std::string& error) {
  std::string name = vmr::CatalogNameVariant(id, options.cfgNames);
  std::string text = vmr::FormatSectionText(sections);
  Bytes plain(text.begin(), text.end()), body;
  if (!PackOne(name, plain, options.level, body, error)) return false;
  std::string servedPath = ServedName(name, options.gameName, version);
  served = DescribeServed(servedPath, body, true, plain);
  return WriteServed(options, servedPath, body, error);
}

// Reports the first problem found. `error` must be empty on entry, because the return value is
// read from it; Publish clears it beforehand.
bool CheckOptions(const PublishOptions& options, std::string& error) {
  if (!IsValidGameName(options.gameName)) {
    error = "game name must be 1 to 31 characters of A-Z a-z 0-9 _ -";
  } else if (!IsDirectory(options.sourceDir)) {
    error = "game folder not found: " + options.sourceDir;
  } else if (options.outDir.empty()) {
    error = "no output folder";
  } else if (options.level < 0 || options.level > 9) {
    error = "level must be 0 to 9";
  } else if (options.deltaDepth < 0) {
    error = "delta depth must be 0 or more";
  } else if (options.deltaLevel < kMinDeltaLevel || options.deltaLevel > kMaxDeltaLevel) {
    error = "delta level must be " + std::to_string(kMinDeltaLevel) + " to " +
            std::to_string(kMaxDeltaLevel);
  } else if (options.version < 0) {
    // Zero passes: it asks Publish to choose the next number.
    error = "version must be positive";
  } else if (options.signCertificate.empty() != options.signKey.empty()) {
    // True when exactly one of the two is given; leaving out both is accepted.
    error = "signing needs both a certificate and a key";
  } else if (options.layout == HostLayout::kBackslashNames && !SystemAllowsBackslashNames()) {
    error = "this system cannot hold backslashes in file names; use the folders layout";
  }
  return error.empty();
}

}  // namespace

bool IsValidGameName(const std::string& name) { return vmr::IsValidManifestGameName(name); }

namespace {

bool IsDeviceName(std::string component) {
  // Windows opens a device for its name also with an extension ("nul.txt") and with
  // blanks before the dot ("CON .dat").
  component = component.substr(0, component.find('.'));
  while (!component.empty() && component.back() == ' ') component.pop_back();
  component = vmr::FoldPathCase(component);
  if (component == "con" || component == "prn" || component == "aux" || component == "nul")
    return true;
  // Matches exactly four characters with a digit from 1 to 9: "com1" and "lpt9" are devices,
  // "com0" and "com10" are ordinary names.
  return component.size() == 4 && (component.compare(0, 3, "com") == 0 ||
                                    component.compare(0, 3, "lpt") == 0) &&
         component[3] >= '1' && component[3] <= '9';
}

// What a Windows client cannot store or request, per folder or file name.
std::string CheckWindowsComponent(const std::string& component) {
  // Comes from a doubled or a trailing separator, as in "a\\b" or "a\".
  if (component.empty()) return "has an empty folder name";
  if (IsDeviceName(component)) return "names the Windows device " + component;
  if (component.back() == '.' || component.back() == ' ')
    return "has a name ending in a dot or a space (" + component + ")";
  return std::string();
}

}  // namespace

// Returns a phrase that completes "cannot publish <path>: it ...", or an empty string for an
// acceptable path. The order counts: front() and back() further down rely on the first check
// having refused an empty path.
std::string CheckPublishablePath(const std::string& relativePath) {
  if (!vmr::IsSafePackPath(relativePath))
    return "leads out of the game folder (empty, '..', absolute, drive or share)";
  if (relativePath.size() >= vmr::kPackEntryPathSize) return "longer than 259 bytes";
  // Read as unsigned so that bytes from 0x80 up, as in UTF-8 names, are not negative and taken for
  // control characters. A zero byte is refused before strchr, which would otherwise match the
  // set's own terminator.
  for (unsigned char c : relativePath) {
    if (c < 0x20 || c == 0x7F) return "holds a control character";
    if (strchr("<>:\"|?*%", c))
      return std::string("holds '") + char(c) + "', which a Windows client cannot store or request";
  }
  if (relativePath.front() == ' ' || relativePath.back() == ' ')
    return "begins or ends with a space";
  if (relativePath.size() >= 3 && relativePath.front() == '[' && relativePath.back() == ']')
    return "reads as a section header";
  size_t start = 0;
  // The `<=` gives a path that ends in a separator one last, empty component, which is then
  // refused: "a\b\" is checked as "a", "b" and "".
  while (start <= relativePath.size()) {
    size_t end = relativePath.find_first_of("\\/", start);
    if (end == std::string::npos) end = relativePath.size();
    std::string why = CheckWindowsComponent(relativePath.substr(start, end - start));
    if (!why.empty()) return why;
    start = end + 1;
  }
  // The whole path is compared, so "Version.CFG" is refused in the top folder while
  // "data\version.cfg" passes.
  std::string lower = vmr::FoldPathCase(relativePath);
  bool reserved = lower == "version.cfg" || lower == vmr::FoldPathCase(kServedVersionFile) ||
                  lower == vmr::FoldPathCase(vmr::kFirstCatalogName);
  // Both spellings of every catalog name are refused, whichever of them this publication uses.
  for (int id = 0; id < vmr::kCatalogCount; ++id)
    for (bool cfg : {false, true})
      reserved = reserved || lower == vmr::FoldPathCase(vmr::CatalogNameVariant(vmr::CatalogId(id), cfg));
  if (reserved) return "is a file of the update engine itself";
  return std::string();
}

// Maps each folded path to the first spelling seen; the pointers refer to the caller's vector.
// Later spellings are compared with that first one, so "A.dat", "a.dat" and "a.DAT" give two
// refusals, both naming "A.dat".
std::string CheckPublishableSet(const std::vector<std::string>& relativePaths) {
  std::map<std::string, const std::string*> seen;
  std::string refusals;
  for (const std::string& path : relativePaths) {
    auto inserted = seen.emplace(vmr::FoldPathCase(path), &path);
    if (inserted.second) continue;
    if (!refusals.empty()) refusals += '\n';
    refusals += "cannot publish " + path + ": it differs from " + *inserted.first->second +
                " only in letter case, and a Windows client keeps one file for both";
  }
  return refusals;
}

std::string ServedFilePath(const std::string& outDir, const std::string& servedPath,
                           HostLayout layout) {
  // In this layout the served path, backslashes included, is one file name directly in the folder;
  // the other layout goes through JoinNative.
  if (layout == HostLayout::kBackslashNames) return outDir + "/" + servedPath;
  return JoinNative(outDir, servedPath);
}

// On failure `report` may be partly filled and some served files may already be written, but the
// version file is not reached, as its writing is the last step.
bool Publish(const PublishOptions& options, PublishReport& report, std::string& error) {
  report = PublishReport();
  error.clear();
  if (!CheckOptions(options, error)) return false;
  Previous previous;
  if (!LoadPrevious(options, previous, error)) return false;
  // Served names contain the game name, so another game's files cannot be carried over under their
  // old records.
  if (previous.present && previous.game != options.gameName) {
    if (options.progress)
      fprintf(options.progress, "zarnpublish: previous publication is of game %s: all files new\n",
              previous.game.c_str());
    previous.present = false;
  }
  report.previousVersion = previous.present ? previous.version : 0;
  // After version 7, no requested version gives 8, and asking for 7 or less is refused. With no
  // previous publication, or one of another game, the automatic number is 1.
  int version = options.version ? options.version : report.previousVersion + 1;
  if (version <= report.previousVersion) {
    error = "version " + std::to_string(version) + " is not above the previous version " +
            std::to_string(report.previousVersion);
    return false;
  }
  report.version = version;

  std::vector<std::string> files, entries;
  if (!ListFiles(options.sourceDir, files, error)) return false;
  // Every refused name at once: an operator renames them all before the next run.
  for (const std::string& path : files) {
    // `error` is empty when the loop starts and collects one line per refused path, so it also
    // serves as the failure flag after both name checks.
    std::string why = CheckPublishablePath(path);
    if (why.empty()) continue;
    if (!error.empty()) error += '\n';
    error += "cannot publish " + path + ": it " + why;
  }
  const std::string caseRefusals = CheckPublishableSet(files);
  if (!caseRefusals.empty()) error += (error.empty() ? "" : "\n") + caseRefusals;
  if (!error.empty()) return false;
  if (!ReadEntryList(options, files, entries, error)) return false;
  report.files = files;
  // Has to happen before the workers start, since they read this map. With a delta depth of 0 the
  // search is left out.
  if (previous.present && options.deltaDepth > 0)
    previous.olderVersions = FindOlderVersions(previous.dir, options.layout, previous.game, files);

  std::vector<FileResult> results;
  if (!PublishFiles(options, previous, version, files, results, error)) return false;
  vmr::SectionMap catalog;
  // The three slots are filled by index further down, because the catalog can be written only
  // after the loop has collected all its records.
  std::vector<vmr::ManifestEntry> manifest(3);  // both catalogs and version.cfg first
  for (size_t i = 0; i < files.size(); ++i) {
    manifest.push_back(results[i].served);
    catalog[files[i]].push_back(results[i].catalogLine);
    (results[i].changed ? report.changed : report.unchanged).push_back(files[i]);
    if (results[i].packed) report.packed.push_back(files[i]);
    if (results[i].tooLargeToPack) report.tooLargeToPack.push_back(files[i]);
    // The name and size are read before the entry is moved into the manifest, which leaves it
    // without usable content.
    for (vmr::ManifestEntry& delta : results[i].deltas) {
      report.deltas.push_back(delta.servedPath);
      report.deltaBytes += delta.servedSize;
      manifest.push_back(std::move(delta));
    }
  }
  std::sort(report.deltas.begin(), report.deltas.end());
  vmr::SectionMap entryList;
  // An empty list gives an entry file without the section, not a section with no lines.
  if (!entries.empty()) entryList[kEntrySection] = entries;
  if (!PublishCatalog(options, vmr::kServerCatalog, version, catalog, manifest[0], error) ||
      !PublishCatalog(options, vmr::kEntryList, version, entryList, manifest[1], error))
    return false;

  // The game name was checked to be at most 31 characters, so with the longest version number the
  // text takes about 100 bytes and is not cut off.
  char text[256];
  snprintf(text, sizeof text,
           "[Version]\r\nVersion=%d\r\nGameName=%s\r\n\r\n[ConfigSuffix]\r\nType=%d\r\n", version,
           options.gameName.c_str(), options.cfgNames ? 1 : 0);
  Bytes versionFile(text, text + strlen(text));
  // Described before it is written: the manifest has to list the version file's digest, yet the
  // file itself must come after the manifest.
  manifest[2] = DescribeServed(kServedVersionFile, versionFile, false, versionFile);
  if (!WriteManifest(options, version, std::move(manifest), error)) return false;
  // Last: until the version file changes, clients keep using the previous catalogs.
  return WriteServed(options, kServedVersionFile, versionFile, error);
}

}  // namespace publish
