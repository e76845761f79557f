/*
 * Publishes small game folders and checks the resulting manifest against the tree on disk, without
 * relying on what the publisher reports. The list of expected files is rebuilt from the served
 * catalog, and sizes and digests are recomputed from the served bytes and from unpacked content.
 * The same check runs after a first and a second publication into one host folder, so records
 * carried over are covered too. Outside Windows, a signed publication is also verified with the
 * openssl program, and a signing that fails must leave the earlier version current.
 */
#include "tools/publish/manifest_output.h"

#include "download/catalog/catalog_names.h"
#include "download/catalog/catalog_record.h"
#include "download/catalog/pack_file.h"
#include "download/catalog/section_list_file.h"
#include "download/manifest/manifest.h"
#include "tools/publish/host_files.h"
#include "tools/publish/publisher.h"
#include "testbed/testkit/temp_folder.h"
#include "tools/publish/tests/publish_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

using Bytes = std::vector<uint8_t>;
using testbed::TempFolder;
using publish_test::Options;

std::string Hash(const Bytes& bytes) {
  return vmr::DigestHex(vmr::Sha256::Of(bytes.data(), bytes.size()));
}

// The set mixes the cases that matter to a manifest line: text that packs well, noise that stays
// plain, a name with a space, and an empty file under a folder whose name has bytes above 0x7F.
void WriteGame(const TempFolder& game) {
  std::string text, noise;
  for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i % 9) + "\n";
  uint32_t state = 11;
  for (int i = 0; i < 5000; ++i) noise += char((state = state * 1103515245u + 12345u) >> 24);
  game.Write("Data\\ui\\list.txt", text);
  game.Write("Data\\noise.bin", noise);
  game.Write("Bin\\my file.ini", "a=1\r\n");
  game.Write("\xD3\xCE\xCF\xB7\\empty.dat", "");
}

// Reads a served file of the host tree.
Bytes Served(const TempFolder& host, publish::HostLayout layout, const std::string& path) {
  Bytes bytes;
  EXPECT_TRUE(publish::ReadFileBytes(publish::ServedFilePath(host.Path(), path, layout), bytes))
      << path;
  return bytes;
}

// The parser's line number goes into the failure message, so a rejected manifest points at the
// line concerned.
vmr::Manifest ReadManifest(const TempFolder& host, publish::HostLayout layout, int version) {
  Bytes text = Served(host, layout, vmr::ManifestServedPath("kvrq", version));
  vmr::Manifest manifest;
  size_t line = 0;
  EXPECT_EQ(vmr::ParseManifest(reinterpret_cast<const char*>(text.data()), text.size(), manifest, &line),
            vmr::ManifestStatus::kOk)
      << "line " << line;
  return manifest;
}

// The manifest names exactly what a client fetches for the version, with sizes and
// digests recomputed here from the served bytes and, for packs, from their content.
void ExpectManifestMatchesTree(const TempFolder& host, publish::HostLayout layout, int version) {
  vmr::Manifest manifest = ReadManifest(host, layout, version);
  EXPECT_EQ(manifest.gameName, "kvrq");
  EXPECT_EQ(manifest.version, version);

  std::string catalogName = vmr::CatalogNameVariant(vmr::kServerCatalog, false);
  std::string entryName = vmr::CatalogNameVariant(vmr::kEntryList, false);
  // Only the catalogs carry the publication's own version; resource files take the version in
  // their record, which may be older.
  std::string suffix = ".kvrq." + std::to_string(version) + ".txf";
  std::set<std::string> expected = {"DownloadCfg\\version.cfg", catalogName + suffix,
                                    entryName + suffix};
  vmr::PackContents catalogPack;
  Bytes catalogBody = Served(host, layout, catalogName + suffix);
  // This has to stop the function, because the next step reads the first entry of the pack.
  ASSERT_EQ(vmr::DecodePackedFile(catalogBody.data(), catalogBody.size(), catalogPack), vmr::kPackOk);
  vmr::SectionMap catalog;
  vmr::ParseSectionText(reinterpret_cast<const char*>(catalogPack.entries[0].data),
                        catalogPack.entries[0].size, catalog);
  // In the parsed catalog a section's name is the relative path and its first line is the record.
  // A file last changed in version 1 is therefore expected as ".kvrq.1.txf" even in the manifest
  // of version 2.
  for (const auto& section : catalog) {
    vmr::CatalogRecord record(section.second[0]);
    expected.insert(section.first + ".kvrq." + std::to_string(record.m_nVersion) + ".txf");
  }
  std::set<std::string> listed;
  for (const vmr::ManifestEntry& entry : manifest.Entries()) listed.insert(entry.servedPath);
  // Comparing whole sets catches both a file left out of the manifest and one listed that the
  // catalog does not call for.
  EXPECT_EQ(listed, expected);

  for (const vmr::ManifestEntry& entry : manifest.Entries()) {
    Bytes body = Served(host, layout, entry.servedPath);
    EXPECT_EQ(entry.servedSize, body.size()) << entry.servedPath;
    EXPECT_EQ(vmr::DigestHex(entry.servedDigest), Hash(body)) << entry.servedPath;
    vmr::PackContents pack;
    // The size check comes first so that bodies shorter than a pack header, such as the empty
    // file, are not handed to the decoder.
    bool decodes = body.size() >= vmr::kPackHeaderSize &&
                   vmr::DecodePackedFile(body.data(), body.size(), pack) == vmr::kPackOk;
    bool isCatalog = entry.servedPath.rfind("DownloadCfg\\", 0) == 0;
    // The expected flag comes from the catalog and not from the bytes: the two catalogs are
    // packed, version.cfg is plain, and a resource follows its record. The record's key is the
    // served path up to ".kvrq.", so "Data\noise.bin.kvrq.2.txf" looks up "Data\noise.bin".
    bool packedByName =
        isCatalog ? entry.servedPath != "DownloadCfg\\version.cfg"
                  : vmr::CatalogRecord(catalog[entry.servedPath.substr(0, entry.servedPath.find(".kvrq."))][0])
                        .IsCompressed();
    EXPECT_EQ(entry.packed, packedByName) << entry.servedPath;
    if (!entry.packed) continue;
    ASSERT_TRUE(decodes) << entry.servedPath;
    ASSERT_EQ(pack.entries.size(), 1u);
    // The unpacked size and digest describe the content inside the pack, which a client can check
    // after unpacking, apart from the served bytes.
    Bytes content(pack.entries[0].data, pack.entries[0].data + pack.entries[0].size);
    EXPECT_EQ(entry.unpackedSize, content.size()) << entry.servedPath;
    EXPECT_EQ(vmr::DigestHex(entry.unpackedDigest), Hash(content)) << entry.servedPath;
  }
}

TEST(PublishedManifest, MatchesTheServedTreeAcrossVersions) {
  for (publish::HostLayout layout : {publish::HostLayout::kFolders
#ifndef _WIN32
                                     , publish::HostLayout::kBackslashNames
#endif
       }) {
    TempFolder game, host;
    WriteGame(game);
    publish::PublishReport report;
    std::string error;
    publish::PublishOptions options = Options(game, host, layout);
    ASSERT_TRUE(publish::Publish(options, report, error)) << error;
    ExpectManifestMatchesTree(host, layout, 1);

    // Version 2 keeps unchanged files at their old names, and lists them so.
    game.Write("Data\\noise.bin", "now short");
    // Neither change leads to a delta, which the expected set does not provide for: this file has
    // no older content, and for the nine bytes of "now short" a delta would need at most four, no
    // more than zstd's magic number alone.
    game.Write("Data\\new.txt", std::string(3000, 'n'));
    ASSERT_TRUE(publish::Publish(options, report, error)) << error;
    ExpectManifestMatchesTree(host, layout, 2);
    vmr::Manifest second = ReadManifest(host, layout, 2);
    EXPECT_NE(second.Find("Data\\ui\\list.txt.kvrq.1.txf"), nullptr);
    EXPECT_NE(second.Find("Data\\noise.bin.kvrq.2.txf"), nullptr);
    // The replaced file's old name must be gone from the list, even though the new manifest may
    // still list other files at version 1.
    EXPECT_EQ(second.Find("Data\\noise.bin.kvrq.1.txf"), nullptr);
  }
}

#ifndef _WIN32
std::string SourcePath(const std::string& relative) {
  const char* top = getenv("ZW_SOURCE_DIR");
  return std::string(top ? top : ".") + "/" + relative;
}

// Returns 0 when the signature matches. The signature is detached, so the manifest is passed
// separately, and `-binary` keeps openssl from converting its line ends, which would change the
// signed bytes. `-purpose any` accepts the certificate whatever use it was issued for.
int Verify(const std::string& folder, const std::string& manifest, const std::string& signature) {
  return publish::RunProgram({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                              signature, "-content", manifest, "-CAfile", folder + "/ca.crt",
                              "-purpose", "any", "-out", "/dev/null"});
}

// Signed with the test CA's publisher certificate, the manifest verifies with openssl;
// a changed byte does not; a failed signing publishes no version.
TEST(PublishedManifest, SignatureVerifiesWithOpenssl) {
  TempFolder keys, game, host;
  // The script fills the folder with the CA and publisher files used below, so nothing further can
  // run if it fails.
  ASSERT_EQ(publish::RunProgram({SourcePath("testbed/resource_host/test_signing.sh"), "make",
                                 keys.Path()}),
            0);
  WriteGame(game);
  publish::PublishOptions options = Options(game, host, publish::HostLayout::kFolders);
  options.signCertificate = keys.Path() + "/publisher.crt";
  options.signKey = keys.Path() + "/publisher.key";
  publish::PublishReport report;
  std::string error;
  ASSERT_TRUE(publish::Publish(options, report, error)) << error;

  std::string manifest = publish::ServedFilePath(host.Path(), vmr::ManifestServedPath("kvrq", 1),
                                                 options.layout);
  std::string signature = publish::ServedFilePath(
      host.Path(), vmr::ManifestSignatureServedPath("kvrq", 1), options.layout);
  EXPECT_EQ(Verify(keys.Path(), manifest, signature), 0);
  // The intermediate file of the signing must not stay in the tree that the host serves.
  EXPECT_FALSE(std::filesystem::exists(signature + ".signing"));

  Bytes text;
  ASSERT_TRUE(publish::ReadFileBytes(manifest, text));
  text[text.size() / 2] ^= 1;
  // The altered copy goes to a folder of its own, so the published tree stays intact for the
  // failed publication that follows.
  TempFolder changed;
  changed.Write("m.txt", std::string(text.begin(), text.end()));
  EXPECT_NE(Verify(keys.Path(), changed.Native("m.txt").string(), signature), 0);

  // A key that does not sign: no version file of version 2, the manifest stays unsigned.
  game.Write("Data\\new.txt", "new");
  options.signKey = keys.Path() + "/missing.key";
  EXPECT_FALSE(publish::Publish(options, report, error));
  EXPECT_NE(error.find("signing the manifest"), std::string::npos) << error;
  // version.cfg names the version that clients go by, so it must still say 1: they keep using the
  // complete, signed publication.
  EXPECT_NE(host.Read("DownloadCfg\\version.cfg").find("Version=1"), std::string::npos);
  Bytes none;
  EXPECT_FALSE(publish::ReadFileBytes(publish::ServedFilePath(
      host.Path(), vmr::ManifestSignatureServedPath("kvrq", 2), options.layout), none));
}
#endif

}  // namespace
