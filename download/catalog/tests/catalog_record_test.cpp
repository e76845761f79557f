/*
 * Runs single catalog lines through the record's constructor and compares the parsed fields with a
 * table of expected values. A line holds version, compressed flag, packed size, plain size and the
 * count of further names, then the first name and the further ones, split by '|'. The last test
 * goes the other way, formatting a line and parsing it again.
 */
#include "download/catalog/catalog_record.h"

#include <gtest/gtest.h>

namespace {

struct RecordCase {
  // Streamed into the checks, so a failure tells which line of the table broke.
  const char* shows;
  std::string line;
  int version, compressed, packedSize, plainSize, nameCount;
  std::string firstName;
  std::vector<std::string> furtherNames;
};

TEST(CatalogRecord, ParseRules) {
  const RecordCase cases[] = {
      {"plain file, no further names", "3|0|0|1024|0|Data\\a.dds", 3, 0, 0, 1024, 0,
       "Data\\a.dds", {}},
      {"further names stop at the count", "3|1|500|1024|2|pack|a|b|c", 3, 1, 500, 1024, 2,
       "pack", {"a", "b"}},
      {"fewer names than the count", "7|1|5|9|3|pack|a", 7, 1, 5, 9, 3, "pack", {"a"}},
      {"empty pieces are names", "1|0|0|0|2|p||b", 1, 0, 0, 0, 2, "p", {"", "b"}},
      {"the text ends at white space", "4|0|0|8|1|one|two three", 4, 0, 0, 8, 1, "one",
       {"two"}},
      {"white space before numbers is skipped", " 5| 1|\t2|3|0| n", 5, 1, 2, 3, 0, "n", {}},
      {"missing trailing fields stay 0", "9|1", 9, 1, 0, 0, 0, "", {}},
      {"a line that is no record is version 0, not compressed", "garbage", 0, 0, 0, 0, 0, "",
       {}},
      {"a mismatch ends the reading", "6|x|5|5|0|n", 6, 0, 0, 0, 0, "", {}},
      {"negative numbers are read", "-2|0|0|-1|0|n", -2, 0, 0, -1, 0, "n", {}},
      {"numbers beyond int are clamped", "99999999999|0|0|1|-99999999999|n", 2147483647, 0, 0,
       1, -2147483647 - 1, "n", {}},
      {"names are cut to 63 bytes", "1|0|0|1|1|" + std::string(70, 'a') + "|" +
                                        std::string(64, 'b'),
       1, 0, 0, 1, 1, std::string(63, 'a'), {std::string(63, 'b')}},
  };
  for (const RecordCase& c : cases) {
    vmr::CatalogRecord record(c.line);
    EXPECT_EQ(record.m_nVersion, c.version) << c.shows;
    EXPECT_EQ(record.m_nCompressed, c.compressed) << c.shows;
    EXPECT_EQ(record.m_nPackedSize, c.packedSize) << c.shows;
    EXPECT_EQ(record.m_nPlainSize, c.plainSize) << c.shows;
    EXPECT_EQ(record.m_nNameCount, c.nameCount) << c.shows;
    EXPECT_EQ(std::string(record.m_firstName.text), c.firstName) << c.shows;
    // Slots become strings so that one comparison covers number, order and text. The declared
    // count is checked apart because it may exceed the names found: "7|1|5|9|3|pack|a" keeps
    // m_nNameCount 3 but has one slot.
    std::vector<std::string> further;
    for (const vmr::CatalogNameSlot& slot : record.m_furtherNames) further.push_back(slot.text);
    EXPECT_EQ(further, c.furtherNames) << c.shows;
  }
}

TEST(CatalogRecord, TransferSizeFollowsTheCompressedFlag) {
  // The same two sizes give 500 with the flag at 1 and 1024 with it at 0.
  EXPECT_EQ(vmr::CatalogRecord("1|1|500|1024|0|a").TransferSize(), 500);
  EXPECT_EQ(vmr::CatalogRecord("1|0|500|1024|0|a").TransferSize(), 1024);
}

TEST(CatalogRecord, FormatReadsBack) {
  // The count field leaves out the first name: three names are written as count 2.
  std::string line = vmr::FormatCatalogRecord(12, 1, 300, 900, {"pack", "a", "b"});
  EXPECT_EQ(line, "12|1|300|900|2|pack|a|b");
  vmr::CatalogRecord record(line);
  EXPECT_EQ(record.m_nVersion, 12);
  // Stops the test on a wrong size, since index 1 is read next.
  ASSERT_EQ(record.m_furtherNames.size(), 2u);
  EXPECT_STREQ(record.m_furtherNames[1].text, "b");
  EXPECT_EQ(vmr::FormatCatalogRecord(3, 0, 0, 1024, {"Data\\a.dds"}), "3|0|0|1024|0|Data\\a.dds");
}

}  // namespace
