/*
 * Tests the trust record both as an object and as text. One test writes a record, parses it and
 * writes it again, one covers forgetting files and refusing a path, and a table checks which texts
 * the parser accepts. Together they pin down that names and paths are matched without regard to
 * case, and that the parser takes the writer's exact form.
 */
#include "download/trust/trust_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 64 hex digits, the length of a SHA-256 digest of 32 bytes.
const std::string kHexA(64, 'a');

vmr::Sha256Digest DigestOf(const std::string& text) { return vmr::Sha256::Of(text.data(), text.size()); }

// Reports only whether the text was accepted; what was read is dropped.
bool Parses(const std::string& text) {
  vmr::TrustRecord record;
  return vmr::ParseTrustRecord(text.data(), text.size(), record);
}

TEST(TrustRecord, RoundTripsWhatItRecords) {
  vmr::TrustRecord record;
  record.signedBefore = true;
  record.RaiseVersion("kvrq", 7);
  record.RaiseVersion("KVRQ", 5);  // never lowered, one game whatever its case
  record.RaiseVersion("other", 2);
  record.SetVerified("Data\\Maps\\big map.pak", DigestOf("a"));
  // Leading dot, mixed slashes and capitals must all fold away: this is looked up below as
  // ui\skin\a.png.
  record.SetVerified(".\\Ui/Skin\\A.PNG", DigestOf("b"));

  const std::string text = vmr::FormatTrustRecord(record, "Z:\\games\\kvrq\\web");
  vmr::TrustRecord read;
  ASSERT_TRUE(vmr::ParseTrustRecord(text.data(), text.size(), read)) << text;
  EXPECT_TRUE(read.signedBefore);
  EXPECT_EQ(read.HighestVersion("Kvrq"), 7);
  EXPECT_EQ(read.HighestVersion("other"), 2);
  // A game without an entry reads as 0, which is why the text form may not hold a version of 0.
  EXPECT_EQ(read.HighestVersion("none"), 0);
  EXPECT_TRUE(read.Verified("data\\maps\\BIG MAP.pak", DigestOf("a")));
  EXPECT_TRUE(read.Verified("ui\\skin\\a.png", DigestOf("b")));
  EXPECT_FALSE(read.Verified("ui\\skin\\a.png", DigestOf("a")));  // another digest
  EXPECT_FALSE(read.Verified("ui\\skin\\b.png", DigestOf("b")));
  // Writing the parsed record again must give the same text byte for byte, so nothing is lost or
  // reordered on the way.
  EXPECT_EQ(vmr::FormatTrustRecord(read, "Z:\\games\\kvrq\\web"), text);
}

TEST(TrustRecord, ForgetsAFileAndNeverRecordsAControlCharacter) {
  vmr::TrustRecord record;
  record.SetVerified("Data\\a.dat", DigestOf("a"));
  // Written out, the line feed in this path would start a line of its own in the record.
  record.SetVerified("Data\\b\nfile x", DigestOf("b"));
  EXPECT_TRUE(record.Forget("DATA/A.DAT"));
  // The entry went with the first call, so the second finds nothing, whatever the spelling.
  EXPECT_FALSE(record.Forget("Data\\a.dat"));
  // Empty only if the path with the line feed was never stored, since just the other one was
  // forgotten.
  EXPECT_TRUE(record.verifiedFiles.empty());
}

// A record that is not exactly the writer's form is unreadable, never taken for an
// empty (untrusting) one.
TEST(TrustRecord, RefusesEverythingButItsExactForm) {
  const std::string head = std::string(vmr::kTrustRecordTag) + "\n";
  // The refused texts mostly sit right beside an accepted form. For example, 2147483648 is one
  // more than a 32-bit int can hold, and "kvrq" with "KVRQ" counts as the same game twice.
  struct Case {
    const char* what;
    std::string text;
    bool accepted;
  } cases[] = {
      {"the tag alone", head, true},
      {"every kind of line", head + "folder Z:\\a b\nsigned 1\ngame kvrq 3\nfile " + kHexA + " data\\a b.dat\n", true},
      {"empty", "", false},
      {"another tag", "zarn-trust 2\n", false},
      {"no final line feed", head + "signed 1", false},
      {"a carriage return", head + "signed 1\r\n", false},
      {"signed other than 1", head + "signed 0\n", false},
      {"unknown keyword", head + "trusted 1\n", false},
      {"a version with a leading zero", head + "game kvrq 05\n", false},
      {"a version of 0", head + "game kvrq 0\n", false},
      {"a version past int", head + "game kvrq 2147483648\n", false},
      {"a bad game name", head + "game k/q 3\n", false},
      {"a game twice", head + "game kvrq 3\ngame KVRQ 4\n", false},
      {"an upper-case digest", head + "file " + std::string(64, 'A') + " a.dat\n", false},
      {"a short digest", head + "file " + std::string(63, 'a') + " a.dat\n", false},
      {"no path", head + "file " + kHexA + " \n", false},
      {"a path not folded", head + "file " + kHexA + " Data\\A.dat\n", false},
      {"a path with a slash", head + "file " + kHexA + " data/a.dat\n", false},
      {"a file twice", head + "file " + kHexA + " a.dat\nfile " + kHexA + " a.dat\n", false},
      {"an empty line", head + "\n", false},
  };
  // The label is printed on failure, to show which row of the table went wrong.
  for (const Case& c : cases) EXPECT_EQ(Parses(c.text), c.accepted) << c.what;
}

}  // namespace
