// The trust store on disk under Wine: one record per data folder whatever its spelling,
// a record that cannot be read or a store inside the data folder is never a fresh one,
// and the sign a lost record leaves in the data folder.
#include "download/trust/trust_store.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "testbed/testkit/temp_folder.h"

namespace {

using vmr::TrustStore;
using vmr::TrustStoreState;

TEST(TrustStore, KeepsOneRecordPerDataFolderWhateverItsSpelling) {
  testbed::TempFolder root;
  const std::string store = root.File("store"), data = root.File("Games\\Kvrq\\Web");
  {
    TrustStore first;
    EXPECT_EQ(first.Load(data, store), TrustStoreState::kFresh);
    first.Record().signedBefore = true;
    first.Record().RaiseVersion("kvrq", 4);
    ASSERT_TRUE(first.Save());
  }
  std::string upper = data;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  std::string slashed = data + "\\";
  for (char& c : slashed) c = c == '\\' ? '/' : c;
  for (const std::string& spelling : {data, upper, slashed, root.File("Games\\.\\Kvrq\\..\\Kvrq\\Web")}) {
    TrustStore again;
    EXPECT_EQ(again.Load(spelling, store), TrustStoreState::kLoaded) << spelling;
    EXPECT_TRUE(again.Record().signedBefore) << spelling;
    EXPECT_EQ(again.Record().HighestVersion("kvrq"), 4) << spelling;
  }
  TrustStore other;
  EXPECT_EQ(other.Load(root.File("Games\\Kvrq\\qqgame"), store), TrustStoreState::kFresh);
}

TEST(TrustStore, AnUnreadableRecordOrAStoreTheUpdateCouldWriteIsNoFreshOne) {
  testbed::TempFolder root;
  const std::string store = root.File("store"), data = root.File("data");
  TrustStore saved;
  saved.Load(data, store);
  ASSERT_TRUE(saved.Save());
  // Cut short by a crash of another program, or edited by hand.
  {
    FILE* file = fopen(saved.Path().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("zarn-trust 1\nsigned 1\ngame kv", file);
    fclose(file);
  }
  TrustStore cut;
  EXPECT_EQ(cut.Load(data, store), TrustStoreState::kUnreadable);

  for (const std::string& inside : {data, data + "\\DownloadCfg", data + "\\A\\B"}) {
    TrustStore misplaced;
    EXPECT_EQ(misplaced.Load(data, inside), TrustStoreState::kUnreadable) << inside;
    EXPECT_FALSE(misplaced.Save()) << inside;
  }
  TrustStore beside;
  EXPECT_EQ(beside.Load(data, data + "-store"), TrustStoreState::kFresh);  // a prefix, not a parent
}

TEST(TrustStore, TheUsersStoreLiesInItsLocalApplicationData) {
  testbed::TempFolder root;
  TrustStore store;
  EXPECT_EQ(store.Load(root.File("data")), TrustStoreState::kFresh);
  EXPECT_NE(store.Path().find("\\Zarn\\Pulldock\\Trust\\"), std::string::npos) << store.Path();
  ASSERT_TRUE(store.Save());
  TrustStore again;
  EXPECT_EQ(again.Load(root.File("data")), TrustStoreState::kLoaded);
  DeleteFileA(store.Path().c_str());
}

TEST(TrustStore, ASignatureFetchedBeforeIsTheSignOfALostRecord) {
  testbed::TempFolder root;
  EXPECT_FALSE(vmr::DataFolderHeldSignedManifest(root.Path()));
  root.Write("DownloadCfg\\Manifest.kvrq.3.txt", "x");
  EXPECT_FALSE(vmr::DataFolderHeldSignedManifest(root.Path()));
  root.Write("DownloadCfg\\Manifest.kvrq.3.txt.p7s", "x");
  EXPECT_TRUE(vmr::DataFolderHeldSignedManifest(root.Path()));
}

}  // namespace
