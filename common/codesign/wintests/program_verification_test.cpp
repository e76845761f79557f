// Signature check against real Authenticode signatures made by the test_signing
// fixture: the test root is trusted in this Wine prefix only.
#include "common/codesign/program_verification.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/win_handle.h"
#include "testbed/testkit/temp_folder.h"
#include "testbed/testkit/windows_path.h"

namespace {

const char kPublisher[] = "Zarn Test Publisher";

std::string SignedCopy(const char* kind) {
  return testbed::EnvironmentPath("ZW_BINARY_DIR") + "\\signed\\" + kind + "\\trust_test_root.exe";
}

TEST(ProgramVerification, OnlyTheConfiguredPublisherIsAccepted) {
  struct Case {
    const char* kind;
    const char* publisher;
    common::VerifyResult expected;
  } const cases[] = {
      {"publisher", kPublisher, common::VerifyResult::kAccepted},
      // Trusted chain, other signer name.
      {"foreign", kPublisher, common::VerifyResult::kForeignPublisher},
      // Right name, but no trusted root: only the chain check can tell.
      {"selfsigned", kPublisher, common::VerifyResult::kChainUntrusted},
      {"unsigned", kPublisher, common::VerifyResult::kSignatureInvalid},
      {"tampered", kPublisher, common::VerifyResult::kSignatureInvalid},
      // The name must match exactly.
      {"publisher", "Zarn Test Publisher Ltd", common::VerifyResult::kForeignPublisher},
      {"publisher", "", common::VerifyResult::kNoPublisher},
      {"missing", kPublisher, common::VerifyResult::kFileUnavailable},
      // A certificate that expired a year ago: time-stamped while it was valid, it
      // still passes; without a time stamp, or stamped by an authority nobody trusts,
      // it does not.
      {"timestamped", kPublisher, common::VerifyResult::kAccepted},
      {"expired", kPublisher, common::VerifyResult::kChainUntrusted},
      {"badstamp", kPublisher, common::VerifyResult::kTimestampInvalid},
      // The time stamp is outside what the program's signature covers: a changed
      // time must break the authority's signature.
      {"forgedstamp", kPublisher, common::VerifyResult::kTimestampInvalid},
  };
  for (const Case& c : cases) {
    std::string path = SignedCopy(c.kind);
    EXPECT_EQ(c.expected, common::VerifyProgram(path.c_str(), c.publisher))
        << c.kind << " with publisher '" << c.publisher << "'";
  }
}

// What an attacker would try between the check and the start, each of which must fail
// while the verified program is held.
struct SwapAttempt {
  const char* what;
  bool (*attempt)(const std::string& program, const std::string& other);
};
const SwapAttempt kSwapAttempts[] = {
    {"open for writing",
     [](const std::string& program, const std::string&) {
       common::ScopedHandle file(CreateFileA(program.c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
       return file.Valid();
     }},
    {"replace by rename",
     [](const std::string& program, const std::string& other) {
       return MoveFileExA(other.c_str(), program.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
     }},
    {"replace by copy",
     [](const std::string& program, const std::string& other) {
       return CopyFileA(other.c_str(), program.c_str(), FALSE) != FALSE;
     }},
    {"rename away",
     [](const std::string& program, const std::string&) {
       return MoveFileA(program.c_str(), (program + ".old").c_str()) != FALSE;
     }},
    {"delete",
     [](const std::string& program, const std::string&) {
       return DeleteFileA(program.c_str()) != FALSE;
     }},
};

TEST(ProgramVerification, AnAcceptedProgramCannotBeSwappedWhileHeld) {
  testbed::TempFolder folder("zw verify ");
  std::string program = folder.File("Orvane.exe");
  std::string other = folder.File("other.exe");
  for (const SwapAttempt& swap : kSwapAttempts) {
    ASSERT_TRUE(CopyFileA(SignedCopy("publisher").c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(SignedCopy("unsigned").c_str(), other.c_str(), FALSE));
    common::ScopedHandle held;
    ASSERT_EQ(common::VerifyResult::kAccepted,
              common::VerifyProgram(program.c_str(), kPublisher, &held));
    ASSERT_TRUE(held.Valid());
    EXPECT_FALSE(swap.attempt(program, other)) << swap.what << " succeeded while held";
    // The file checked is the file that is there.
    EXPECT_EQ(common::VerifyResult::kAccepted, common::VerifyProgram(program.c_str(), kPublisher))
        << swap.what;
    held.Close();
    EXPECT_TRUE(swap.attempt(program, other)) << swap.what << " failed once let go";
    DeleteFileA((program + ".old").c_str());
  }
}

TEST(ProgramVerification, NothingIsHeldUnlessAccepted) {
  testbed::TempFolder folder("zw verify ");
  std::string program = folder.File("Orvane.exe");
  ASSERT_TRUE(CopyFileA(SignedCopy("foreign").c_str(), program.c_str(), FALSE));
  common::ScopedHandle held;
  EXPECT_EQ(common::VerifyResult::kForeignPublisher,
            common::VerifyProgram(program.c_str(), kPublisher, &held));
  EXPECT_FALSE(held.Valid());
  EXPECT_TRUE(DeleteFileA(program.c_str()));  // not left open either
}

TEST(ProgramVerification, AProgramOpenForWritingElsewhereIsRefused) {
  testbed::TempFolder folder("zw verify ");
  std::string program = folder.File("Orvane.exe");
  ASSERT_TRUE(CopyFileA(SignedCopy("publisher").c_str(), program.c_str(), FALSE));
  // A writer that lets others read could change the file after the check.
  common::ScopedHandle writer(CreateFileA(program.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(writer.Valid());
  EXPECT_EQ(common::VerifyResult::kFileUnavailable,
            common::VerifyProgram(program.c_str(), kPublisher));
  writer.Close();
  EXPECT_EQ(common::VerifyResult::kAccepted, common::VerifyProgram(program.c_str(), kPublisher));
}

}  // namespace
