/*
 * Publishes small made-up games into temporary folders and checks what lands on the host by
 * decoding it with the engine's own parsers, so publisher and engine must agree on names, sizes
 * and formats. Tests fill a source folder with WriteGame, build settings with Options, call
 * publish::Publish, then look at the report, at the raw files, or through HostReader. HostReader
 * goes from a catalog line to a served name and from there to the content, unpacking where the
 * record says so. Several tests publish twice into one host, because the second run takes its
 * previous version from what the first left there. The command-line tests start the built tool
 * instead and judge it by exit status.
 */
#include "tools/publish/publisher.h"

#include "download/catalog/catalog_names.h"
#include "download/catalog/catalog_record.h"
#include "tools/publish/host_files.h"
#include "download/catalog/pack_file.h"
#include "download/catalog/section_list_file.h"
#include "download/transfer/temporary_name.h"
#include "testbed/testkit/temp_folder.h"
#include "tools/publish/tests/publish_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace {

using Bytes = std::vector<uint8_t>;
using testbed::TempFolder;
using publish_test::Options;

// Takes the bytes as they are, zeros included, so binary content compares by full length.
std::string Str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A small game: text that packs well, noise that does not, an empty file, a deep path.
void WriteGame(const TempFolder& game) {
  // 400 lines of 7 bytes give 2800 bytes with only seven distinct lines.
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i % 7) + "\n";
  std::string noise;
  // A fixed seed keeps the noise the same in every run, which the tests comparing two publications
  // need. The state wraps at 32 bits and the top byte is taken: from 7 the first state is
  // 3429651764, so the first byte is 204.
  uint32_t state = 7;
  for (int i = 0; i < 3000; ++i) noise += char((state = state * 1103515245u + 12345u) >> 24);
  game.Write("Data\\ui\\list.txt", text);
  game.Write("Data\\noise.bin", noise);
  game.Write("Bin\\small.ini", "a=1\r\n");
  game.Write("empty.dat", "");
}

// Reads a publication back with the engine's own parsers and decoder.
class HostReader {
 public:
  // Keeps a reference to the folder, so the TempFolder must outlive the reader.
  HostReader(const TempFolder& host, publish::HostLayout layout) : m_host(host), m_layout(layout) {}

  // Takes the backslash path a client would ask for and lets ServedFilePath map it to the disk for
  // the layout. A failed read marks the test failed but does not stop it, so callers go on with
  // the bytes they get.
  Bytes Served(const std::string& servedPath) const {
    Bytes bytes;
    EXPECT_TRUE(publish::ReadFileBytes(
        publish::ServedFilePath(m_host.Path(), servedPath, m_layout), bytes))
        << servedPath;
    return bytes;
  }

  // The single file of a packed served path.
  std::string Unpacked(const std::string& servedPath, const std::string& entryPath) const {
    // The decoded pack and the body behind it are local, so the entry is copied into the returned
    // string before both go away.
    Bytes body = Served(servedPath);
    vmr::PackContents pack;
    EXPECT_EQ(vmr::DecodePackedFile(body.data(), body.size(), pack), vmr::kPackOk) << servedPath;
    EXPECT_EQ(pack.entries.size(), 1u);
    // The expectation above does not leave the function, so this return keeps entries[0] from
    // being read in an empty pack.
    if (pack.entries.size() != 1) return std::string();
    EXPECT_EQ(pack.entries[0].relativePath, entryPath);
    return std::string(reinterpret_cast<const char*>(pack.entries[0].data), pack.entries[0].size);
  }

  // Catalogs are themselves served as packs holding one entry. The cfg flag must match the
  // cfgNames the publication was made with, since it selects the catalog name, which is used both
  // in the served path and as the entry path expected inside the pack.
  vmr::SectionMap Catalog(vmr::CatalogId id, const std::string& game, int version, bool cfg) const {
    std::string name = vmr::CatalogNameVariant(id, cfg);
    std::string text = Unpacked(name + "." + game + "." + std::to_string(version) + ".txf", name);
    vmr::SectionMap sections;
    vmr::ParseSectionText(text.data(), text.size(), sections);
    return sections;
  }

  // Content of a resource file as the engine would store it, per its catalog line.
  std::string Resource(const std::string& path, const std::string& line, const std::string& game) const {
    // The version comes from the record, not from the latest publication, because unchanged files
    // stay under their old name. After version 5 is published, a line for Data\noise.bin that
    // still says 1 leads to Data\noise.bin.kvrq.1.txf.
    vmr::CatalogRecord record(line);
    std::string served = path + "." + game + "." + std::to_string(record.m_nVersion) + ".txf";
    if (record.IsCompressed()) return Unpacked(served, path);
    return Str(Served(served));
  }

 private:
  const TempFolder& m_host;
  publish::HostLayout m_layout;
};

// The layouts that most round-trip tests loop over. Names holding a backslash are left out on
// Windows, where the backslash separates folders and cannot be part of a file name.
publish::HostLayout Layouts[] = {
    publish::HostLayout::kFolders,
#ifndef _WIN32
    publish::HostLayout::kBackslashNames,
#endif
};

// Follows the path of a client: version file, entry list, catalog, then each resource, all from a
// first publication, which must number itself 1.
TEST(Publisher, RoundTripThroughTheEngineParsers) {
  for (publish::HostLayout layout : Layouts) {
    TempFolder game, host;
    WriteGame(game);
    publish::PublishReport report;
    std::string error;
    ASSERT_TRUE(publish::Publish(Options(game, host, layout), report, error)) << error;
    EXPECT_EQ(report.version, 1);

    HostReader reader(host, layout);
    std::string versionFile = Str(reader.Served("DownloadCfg\\version.cfg"));
    // Compared byte for byte, including the CRLF line ends and the blank line between the
    // sections.
    EXPECT_EQ(versionFile, "[Version]\r\nVersion=1\r\nGameName=kvrq\r\n\r\n[ConfigSuffix]\r\nType=0\r\n");

    vmr::SectionMap entries = reader.Catalog(vmr::kEntryList, "kvrq", 1, false);
    // The order matters, since the section's lines are compared as a vector. It is plain byte
    // order, so capitals come first and empty.dat is last.
    std::vector<std::string> all = {"Bin\\small.ini", "Data\\noise.bin", "Data\\ui\\list.txt", "empty.dat"};
    EXPECT_EQ(entries, (vmr::SectionMap{{"Default", all}}));

    vmr::SectionMap catalog = reader.Catalog(vmr::kServerCatalog, "kvrq", 1, false);
    // Together with the size check in the loop this proves the catalog holds exactly these four
    // files. A missing path would make operator[] add an empty section, which the check stops
    // before index 0 is read.
    ASSERT_EQ(catalog.size(), 4u);
    for (const std::string& path : all) {
      ASSERT_EQ(catalog[path].size(), 1u) << path;
      const std::string& line = catalog[path][0];
      vmr::CatalogRecord record(line);
      std::string content = game.Read(path);
      EXPECT_EQ(record.m_nVersion, 1) << path;
      EXPECT_EQ(record.m_nPlainSize, int(content.size())) << path;
      EXPECT_STREQ(record.m_firstName.text, path.c_str());
      EXPECT_EQ(reader.Resource(path, line, "kvrq"), content) << path;
      if (record.IsCompressed()) {
        // The packed size in the record counts the whole served file, not just the compressed data
        // inside it.
        EXPECT_EQ(record.m_nPackedSize, int(reader.Served(path + ".kvrq.1.txf").size())) << path;
      }
    }
    // With the default pack mode the choice is made per file: the repeating text is packed, while
    // the noise is served plain.
    EXPECT_TRUE(vmr::CatalogRecord(catalog["Data\\ui\\list.txt"][0]).IsCompressed());
    EXPECT_FALSE(vmr::CatalogRecord(catalog["Data\\noise.bin"][0]).IsCompressed());
  }
}

// A file's version is that of the publication that last changed its content. The second run covers
// a changed, a new, a removed and an untouched file at once.
TEST(Publisher, OnlyChangedFilesGetTheNewVersion) {
  for (publish::HostLayout layout : Layouts) {
    TempFolder game, host;
    WriteGame(game);
    publish::PublishReport report;
    std::string error;
    ASSERT_TRUE(publish::Publish(Options(game, host, layout), report, error)) << error;

    game.Write("Bin\\small.ini", "a=2\r\n");                  // changed, plain
    game.Write("Data\\ui\\list.txt", game.Read("Data\\ui\\list.txt") + "more\n");  // changed, packed
    game.Write("Data\\new.txt", "new");                       // new
    std::filesystem::remove(game.Native("empty.dat"));        // removed
    publish::PublishOptions options = Options(game, host, layout);
    // An explicit version may skip numbers: 5 follows 1 here, and changed files take 5 directly.
    options.version = 5;
    ASSERT_TRUE(publish::Publish(options, report, error)) << error;
    EXPECT_EQ(report.previousVersion, 1);
    // The removed empty.dat is in neither list, and the version map below shows that it has left
    // the catalog too.
    EXPECT_EQ(report.changed, (std::vector<std::string>{"Bin\\small.ini", "Data\\new.txt", "Data\\ui\\list.txt"}));
    EXPECT_EQ(report.unchanged, (std::vector<std::string>{"Data\\noise.bin"}));

    HostReader reader(host, layout);
    vmr::SectionMap catalog = reader.Catalog(vmr::kServerCatalog, "kvrq", 5, false);
    std::map<std::string, int> versions;
    for (const auto& section : catalog) {
      versions[section.first] = vmr::CatalogRecord(section.second[0]).m_nVersion;
      // Also fetches Data\noise.bin under its version 1 name, so the older served file must still
      // be on the host.
      EXPECT_EQ(reader.Resource(section.first, section.second[0], "kvrq"), game.Read(section.first));
    }
    EXPECT_EQ(versions, (std::map<std::string, int>{
                            {"Bin\\small.ini", 5}, {"Data\\new.txt", 5}, {"Data\\noise.bin", 1},
                            {"Data\\ui\\list.txt", 5}}));

    // Publishing the same content again bumps nothing.
    options.version = 0;
    // Version 0 asks for the number after the previous one, so 5 gives 6. The report still holds
    // the last run's three changed files, so the empty list also shows that Publish starts it
    // afresh.
    ASSERT_TRUE(publish::Publish(options, report, error)) << error;
    EXPECT_EQ(report.version, 6);
    EXPECT_TRUE(report.changed.empty());
  }
}

#ifndef _WIN32
// A file a packed file cannot hold (a sparse one, just past the limit) is served plain,
// whatever the mode asks, copied in pieces, listed with its true size and digest, and
// said so; published again it is unchanged.
TEST(Publisher, AFileTooLargeForAPackIsServedPlain) {
  TempFolder game, host;
  WriteGame(game);
  const std::string big = "Data\\big.bin";
  const uint64_t size = vmr::kMaxPackUnpackedSize;  // past the pack's room by its table
  // A few real bytes come first, then resize_file extends the file with zeros. The digest thus
  // covers both data and the empty stretch without the test writing the whole size out.
  game.Write(big, "head");
  std::filesystem::resize_file(game.Native(big), size);
  uint64_t hashedSize = 0;
  vmr::Sha256Digest digest{};
  // Size and digest are taken from the source before publishing, as the reference for the served
  // copy.
  ASSERT_TRUE(publish::HashFile(game.Native(big), hashedSize, digest));
  ASSERT_EQ(hashedSize, size);

  publish::PublishOptions options = Options(game, host, publish::HostLayout::kFolders);
  options.packMode = publish::PackMode::kAll;
  publish::PublishReport report;
  std::string error;
  ASSERT_TRUE(publish::Publish(options, report, error)) << error;
  EXPECT_EQ(report.tooLargeToPack, std::vector<std::string>{big});
  // Mode kAll packs the other four files, noise and empty file included, so the big one is the
  // only exception among five.
  EXPECT_EQ(report.packed.size(), report.files.size() - 1);

  HostReader reader(host, publish::HostLayout::kFolders);
  vmr::SectionMap catalog = reader.Catalog(vmr::kServerCatalog, "kvrq", 1, false);
  const vmr::CatalogRecord record(catalog[big][0]);
  EXPECT_FALSE(record.IsCompressed());
  EXPECT_EQ(uint64_t(record.m_nPlainSize), size);
  const std::string served = publish::ServedFilePath(host.Path(), big + ".kvrq.1.txf", publish::HostLayout::kFolders);
  uint64_t servedSize = 0;
  vmr::Sha256Digest servedDigest{};
  ASSERT_TRUE(publish::HashFile(served, servedSize, servedDigest));
  EXPECT_EQ(servedSize, size);
  EXPECT_EQ(servedDigest, digest);
  // The copy must leave no temporary file beside the served one.
  EXPECT_FALSE(std::filesystem::exists(served + ".tmp"));

  // Published again: unchanged, at its first version.
  ASSERT_TRUE(publish::Publish(options, report, error)) << error;
  // The file is served plain and too large to pack, yet it must still be recognised as unchanged
  // from the earlier publication.
  EXPECT_EQ(std::count(report.unchanged.begin(), report.unchanged.end(), big), 1);
}
#endif

// The previous version file is read as the engine reads it (private-profile rules),
// so a hand-edited one still names the publication it describes.
TEST(Publisher, ReadsAnEditedVersionFileAsTheEngineDoes) {
  for (publish::HostLayout layout : Layouts) {
    TempFolder game, host;
    WriteGame(game);
    publish::PublishReport report;
    std::string error;
    publish::PublishOptions options = Options(game, host, layout);
    // A number other than the first, so that reading it back cannot be confused with starting over
    // at 1.
    options.version = 3;
    ASSERT_TRUE(publish::Publish(options, report, error)) << error;

    // Each line tests one reading rule: a byte order mark and a comment before the first section,
    // section and key names in other letter case, spaces around the key and value, and quotes
    // around the value.
    const std::string edited =
        "\xEF\xBB\xBF; edited by hand\r\n"
        "[version]\r\n"
        "  version = \"3\"  \r\n"
        "gamename=kvrq\r\n"
        "Version=9\r\n"  // a later duplicate is never read
        "[ConfigSuffix]\r\n"
        "Type=0\r\n";
    ASSERT_TRUE(publish::WriteFileBytes(
        publish::ServedFilePath(host.Path(), "DownloadCfg\\version.cfg", layout),
        reinterpret_cast<const uint8_t*>(edited.data()), edited.size()));
    options.version = 0;
    ASSERT_TRUE(publish::Publish(options, report, error)) << error;
    // The first match wins, so 3 is read and the next version is 4; taking the later Version=9
    // would give 10. That nothing counts as changed shows the catalog of version 3 was found and
    // used as well.
    EXPECT_EQ(report.previousVersion, 3);
    EXPECT_EQ(report.version, 4);
    EXPECT_TRUE(report.changed.empty());
  }
}

// The first two runs start from empty hosts with equal input, so both the lists of files and their
// contents must match.
TEST(Publisher, SeparateOutputFolderIsCompleteAndOutputIsDeterministic) {
  TempFolder game, first, second, third;
  WriteGame(game);
  publish::PublishReport report;
  std::string error;
  publish::HostLayout layout = publish::HostLayout::kFolders;
  ASSERT_TRUE(publish::Publish(Options(game, first, layout), report, error)) << error;
  ASSERT_TRUE(publish::Publish(Options(game, second, layout), report, error)) << error;

  std::vector<std::string> a, b;
  ASSERT_TRUE(publish::ListFiles(first.Path(), a, error));
  ASSERT_TRUE(publish::ListFiles(second.Path(), b, error));
  EXPECT_EQ(a, b);
  for (const std::string& path : a) EXPECT_EQ(first.Read(path), second.Read(path)) << path;

  // A new publication written elsewhere carries the unchanged files over.
  game.Write("Bin\\small.ini", "changed");
  publish::PublishOptions options = Options(game, third, layout);
  // The output folder is empty here, so the previous version and the unchanged files can only come
  // from previousDir. The version becomes 2 because the first folder holds 1.
  options.previousDir = first.Path();
  ASSERT_TRUE(publish::Publish(options, report, error)) << error;
  EXPECT_EQ(report.version, 2);
  // The unchanged file keeps its version 1 name in the new folder, which can then be served
  // without the old one. The changed file appears under version 2 and is short enough text to be
  // served plain.
  EXPECT_EQ(third.Read("Data\\noise.bin.kvrq.1.txf"), first.Read("Data\\noise.bin.kvrq.1.txf"));
  EXPECT_EQ(third.Read("Bin\\small.ini.kvrq.2.txf"), "changed");
}

// Every served byte depends on the content only, never on which thread packed a file.
TEST(Publisher, OutputIsTheSameWhateverTheThreadCount) {
  TempFolder game;
  WriteGame(game);
  std::string big;
  // Over 300000 bytes of repeating lines, so that packing these files takes noticeably longer than
  // packing the small ones.
  for (int i = 0; big.size() < 300000; ++i) big += "big text " + std::to_string(i % 50) + "\n";
  // Every fourth file is a long text starting at a different offset; the others are runs of one
  // letter with growing length. For i = 5 that is 4985 times 'f' in Data2\file5.dat. The uneven
  // sizes let threads finish in a different order from the one they started in.
  for (int i = 0; i < 30; ++i)
    game.Write("Data" + std::to_string(i % 3) + "\\file" + std::to_string(i) + ".dat",
               i % 4 ? std::string(size_t(i) * 997, char('a' + i)) : big.substr(size_t(i)));

  // The folders are held by pointer so that they all stay on disk after the loop, for the
  // comparison below.
  std::vector<std::unique_ptr<TempFolder>> hosts;
  for (unsigned threads : {1u, 4u, 0u}) {
    hosts.push_back(std::make_unique<TempFolder>());
    publish::PublishOptions options = Options(game, *hosts.back(), publish::HostLayout::kFolders);
    options.threads = threads;
    publish::PublishReport report;
    std::string error;
    ASSERT_TRUE(publish::Publish(options, report, error)) << error;
    // The 30 files made here plus the four of WriteGame.
    EXPECT_EQ(report.files.size(), 34u);
  }
  // The single-threaded run is the reference. The lists are compared first, so that a missing or
  // extra file shows up as well as differing bytes.
  std::vector<std::string> reference;
  std::string error;
  ASSERT_TRUE(publish::ListFiles(hosts[0]->Path(), reference, error));
  for (size_t h = 1; h < hosts.size(); ++h) {
    std::vector<std::string> files;
    ASSERT_TRUE(publish::ListFiles(hosts[h]->Path(), files, error));
    EXPECT_EQ(files, reference);
    for (const std::string& path : reference)
      EXPECT_EQ(hosts[h]->Read(path), hosts[0]->Read(path)) << path;
  }
}

TEST(Publisher, CfgNamesEntryListAndPackModes) {
  TempFolder game, host, lists;
  WriteGame(game);
  // The entry list may use forward slashes, blank lines and spaces around a path. The catalog read
  // below must hold just the two cleaned paths, with backslashes.
  lists.Write("entry.txt", "Data/ui/list.txt\r\n\r\n  empty.dat  \r\n");
  publish::PublishOptions options = Options(game, host, publish::HostLayout::kFolders);
  options.cfgNames = true;
  options.packMode = publish::PackMode::kAll;
  options.entryListFile = lists.Path() + "/entry.txt";
  publish::PublishReport report;
  std::string error;
  ASSERT_TRUE(publish::Publish(options, report, error)) << error;
  EXPECT_EQ(report.packed.size(), 4u);

  HostReader reader(host, options.layout);
  EXPECT_NE(Str(reader.Served("DownloadCfg\\version.cfg")).find("Type=1"), std::string::npos);
  EXPECT_EQ(reader.Catalog(vmr::kEntryList, "kvrq", 1, true),
            (vmr::SectionMap{{"Default", {"Data\\ui\\list.txt", "empty.dat"}}}));
  vmr::SectionMap catalog = reader.Catalog(vmr::kServerCatalog, "kvrq", 1, true);
  // An empty file is still packed in this mode, and must come back as an entry of size zero.
  EXPECT_EQ(reader.Resource("empty.dat", catalog["empty.dat"][0], "kvrq"), "");

  TempFolder plainHost;
  // Options are built anew, so the cfg names and the entry list of the first half do not carry
  // over.
  options = Options(game, plainHost, publish::HostLayout::kFolders);
  options.packMode = publish::PackMode::kNone;
  ASSERT_TRUE(publish::Publish(options, report, error)) << error;
  EXPECT_TRUE(report.packed.empty());
}

// Checks the rules from the inside out: single paths, sets of paths, game names, then whole
// publications that must fail without touching what the host already serves.
TEST(Publisher, RefusesWhatTheEngineCannotServe) {
  const struct {
    const char* path;
    bool ok;
  } paths[] = {
      {"Data\\ui.pak", true},        {"Data\\my file.dds", true},  {"\xd3\xce\xcf\xb7\\a", true},
      {"..\\x", false},              {"Data\\..\\x", false},       {"\\abs", false},
      {"/abs", false},               {"C:x", false},               {"\\\\share\\x", false},
      {"a|b", false},                {"a\nb", false},              {"a\tb", false},
      {" lead", false},              {"trail ", false},            {"[section]", false},
      {"version.cfg", false},        {"DownloadCfg\\Version.CFG", false},
      {"DownloadCfg\\SrvResource.txt", false}, {"downloadcfg\\clientresource.cfg", false},
      {"DownloadCfg\\SrvFirst.txt", false},    {"", false},
      // What a Windows client cannot store or request.
      {"a<b", false},                {"a>b", false},               {"Data\\a:b", false},
      {"a\"b", false},               {"a?b", false},               {"a*b", false},
      {"100%.dat", false},           {"a\x1f", false},             {"a\x7f", false},
      {"CON", false},                {"Data\\nul.txt", false},    {"aux\\x.dat", false},
      {"PRN.tar.gz", false},         {"Data\\com1", false},       {"LPT9.dat", false},
      {"CON .dat", false},           {"Data.\\x", false},         {"x.", false},
      {"Data \\x", false},          {"a\\\\b", false},
      {"COM0", true},                {"com10.dat", true},          {"console.dat", true},
      {"nul_map.txt", true},         {"Data\\.hidden", true},     {"a.b.c", true},
      {"LPT", true},                 {"xCON", true},
  };
  // The check returns the reason for a refusal, so an empty string means the path is accepted.
  for (const auto& c : paths)
    EXPECT_EQ(publish::CheckPublishablePath(c.path).empty(), c.ok) << c.path;
  // The longest accepted path is 259 bytes; 260 is refused.
  EXPECT_FALSE(publish::CheckPublishablePath(std::string(260, 'a')).empty());
  EXPECT_TRUE(publish::CheckPublishablePath(std::string(259, 'a')).empty());
  // The client's temporary files are swept by name: no published file may take it.
  const std::string temporary = std::string(vmr::kTemporaryPrefix) + "0000abcd" + vmr::kTemporarySuffix;
  // Makes sure the sample really counts as a temporary name for the engine; otherwise the two
  // refusals below could have another cause.
  ASSERT_TRUE(vmr::IsTemporaryFileName(temporary.c_str()));
  EXPECT_FALSE(publish::CheckPublishablePath(temporary).empty());
  EXPECT_FALSE(publish::CheckPublishablePath("Data\\" + temporary).empty());

  // Case duplicates: ASCII letters fold, double-byte characters of code page 936 do not
  // (0xC4 0x41 and 0xC4 0x61 are two characters).
  const struct {
    // Paths that are fine alone can still clash as a set. The last pair may stand together because
    // a file is served with a suffix, as in a\b.kvrq.1.txf, which leaves the name a\b free for the
    // folder.
    std::vector<std::string> paths;
    bool ok;
  } sets[] = {
      {{"Data\\a.txt", "Data\\b.txt"}, true},
      {{"Data\\a.txt", "data\\A.TXT"}, false},
      {{"Readme", "README"}, false},
      {{"\xC4\x41.dat", "\xC4\x61.dat"}, true},
      {{"\xC4\x41\\X.dat", "\xC4\x41\\x.dat"}, false},
      {{"a\\b", "a\\b\\c"}, true},
  };
  for (const auto& c : sets) {
    std::string why = publish::CheckPublishableSet(c.paths);
    EXPECT_EQ(why.empty(), c.ok) << c.paths[0] << " " << c.paths[1];
    if (!c.ok) {
      // The message must name both paths, since either one may be the file to rename.
      EXPECT_NE(why.find(c.paths[0]), std::string::npos) << why;
      EXPECT_NE(why.find(c.paths[1]), std::string::npos) << why;
    }
  }

  // The longest name accepted has 31 characters; the 32-character one below is refused. Dots are
  // refused too, and they are what sets the game name apart from the path and version in served
  // names.
  for (const char* name : {"kvrq", "Game_2-x", "0123456789012345678901234567890"})
    EXPECT_TRUE(publish::IsValidGameName(name)) << name;
  for (const char* name : {"", "a.b", "a/b", "a b", "01234567890123456789012345678901"})
    EXPECT_FALSE(publish::IsValidGameName(name)) << name;

  TempFolder game, host;
  WriteGame(game);
  publish::PublishReport report;
  std::string error;
  publish::PublishOptions options = Options(game, host, publish::HostLayout::kFolders);
  options.version = 3;
  ASSERT_TRUE(publish::Publish(options, report, error)) << error;
  // The host already has version 3 and the options still ask for 3, so an equal number is refused
  // just like a lower one.
  EXPECT_FALSE(publish::Publish(options, report, error));  // version not above 3
  EXPECT_NE(error.find("not above"), std::string::npos);
#ifndef _WIN32
  // A refused name stops the publication with a message naming the file and the reason;
  // the host keeps serving the previous version.
  const struct {
    // The path to create, with forward slashes for the disk; the path the message must contain,
    // with backslashes; and a piece of the reason. For the letter case clash the message must also
    // name the existing Data\noise.bin, not just the new file.
    const char* file;
    const char* named;
    const char* reason;
  } refused[] = {
      {"bad|name", "bad|name", "'|'"},
      {"Data/what?.dat", "Data\\what?.dat", "'?'"},
      {"Data/aux.txt", "Data\\aux.txt", "device"},
      {"Data/end./x", "Data\\end.\\x", "dot or a space"},
      {"Data/Noise.BIN", "Data\\noise.bin", "letter case"},
  };
  for (const auto& c : refused) {
    std::filesystem::path file = std::filesystem::path(game.Path()) / c.file;
    std::filesystem::create_directories(file.parent_path());
    { std::ofstream(file) << "x"; }
    // Asks for the next number, because the 3 set earlier would be refused for the version and
    // hide the check of the name.
    options.version = 0;
    EXPECT_FALSE(publish::Publish(options, report, error)) << c.file;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(host.Read("DownloadCfg\\version.cfg").find("Version=3"), std::string::npos);
    // Leaves the source with no refused file, so the next round fails for its own name only.
    std::filesystem::remove(file);
  }
  // All of them in one folder: one run names every one, a line each, and the command
  // exits 1.
  for (const auto& c : refused) {
    std::filesystem::path file = std::filesystem::path(game.Path()) / c.file;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }
  // The version is still 0 from the loop above, so the names are the reason for this failure.
  EXPECT_FALSE(publish::Publish(options, report, error));
  for (const auto& c : refused) {
    size_t at = error.find(c.named);
    ASSERT_NE(at, std::string::npos) << error;
    // Cuts out the line around the match. It starts at 0 when no line break comes before it,
    // otherwise one past that break. On the last line find may return npos; the count is then huge
    // and substr stops at the end of the text.
    const size_t lineStart = error.rfind('\n', at) == std::string::npos ? 0 : error.rfind('\n', at) + 1;
    const std::string line = error.substr(lineStart, error.find('\n', at) - lineStart);
    // Searching backwards from position 0 can only match at the start, so this tests for the
    // prefix.
    EXPECT_EQ(line.rfind("cannot publish ", 0), 0u) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
  }
  // The test run must set this variable to the build folder. The assertion stops the test first,
  // as building a std::string from a null pointer is undefined.
  const char* top = getenv("ZW_BINARY_DIR");
  ASSERT_NE(top, nullptr);
  // The refused files are still in the source folder. Status 1 stands for a refused publication,
  // unlike the 2 that the usage errors give.
  EXPECT_EQ(publish::RunProgram({std::string(top) + "/tools/publish/zarnpublish", "--game", "kvrq", "--source",
                                 game.Path(), "--out", host.Path()}),
            1);
  EXPECT_NE(host.Read("DownloadCfg\\version.cfg").find("Version=3"), std::string::npos);
#endif
}

#ifndef _WIN32
// The command line publishes in the folders layout unless told otherwise, and refuses
// bad option values with the usage status.
TEST(PublisherCommandLine, FoldersByDefaultAndUsageErrors) {
  const char* top = getenv("ZW_BINARY_DIR");
  ASSERT_NE(top, nullptr);
  std::string tool = std::string(top) + "/tools/publish/zarnpublish";
  TempFolder game, host;
  WriteGame(game);
  std::vector<std::string> base = {tool, "--game", "kvrq", "--source", game.Path(), "--out", host.Path()};
  ASSERT_EQ(publish::RunProgram(base), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(host.Path() + "/DownloadCfg/version.cfg"));
  // Outside Windows a backslash is an ordinary character in a file name, so this path would exist
  // only in the other layout.
  EXPECT_FALSE(std::filesystem::exists(host.Path() + "/DownloadCfg\\version.cfg"));
  EXPECT_TRUE(std::filesystem::is_regular_file(host.Path() + "/DownloadCfg/Manifest.kvrq.1.txt"));

  // Bad values, an unknown option and a --sign value with a single name. Zero threads is an error
  // here, although PublishOptions accepts 0 in the thread count test.
  const std::vector<std::vector<std::string>> usageErrors = {
      {"--threads", "0"}, {"--threads", "x"}, {"--layout", "flat"}, {"--sign", "only.crt"},
      {"--pack", "some"}, {"--bogus"},
  };
  for (const auto& extra : usageErrors) {
    // The base command has already succeeded alone, so the status 2 must come from the added
    // arguments.
    std::vector<std::string> command = base;
    command.insert(command.end(), extra.begin(), extra.end());
    EXPECT_EQ(publish::RunProgram(command), 2) << extra[0];
  }
}
#endif

}  // namespace
