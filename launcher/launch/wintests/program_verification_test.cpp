// Signature check against real Authenticode signatures made by the test_signing
// fixture: the test root is trusted in this Wine prefix only.
#include "launcher/launch/program_verification.h"

#include <gtest/gtest.h>

#include <string>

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
    launcher::VerifyResult expected;
  } const cases[] = {
      {"publisher", kPublisher, launcher::VerifyResult::kAccepted},
      // Trusted chain, other signer name.
      {"foreign", kPublisher, launcher::VerifyResult::kForeignPublisher},
      // Right name, but no trusted root: only the chain check can tell.
      {"selfsigned", kPublisher, launcher::VerifyResult::kChainUntrusted},
      {"unsigned", kPublisher, launcher::VerifyResult::kSignatureInvalid},
      {"tampered", kPublisher, launcher::VerifyResult::kSignatureInvalid},
      // The name must match exactly.
      {"publisher", "Zarn Test Publisher Ltd", launcher::VerifyResult::kForeignPublisher},
      {"publisher", "", launcher::VerifyResult::kNoPublisher},
      {"missing", kPublisher, launcher::VerifyResult::kSignatureInvalid},
  };
  for (const Case& c : cases) {
    std::string path = SignedCopy(c.kind);
    EXPECT_EQ(c.expected, launcher::VerifyProgram(path.c_str(), c.publisher))
        << c.kind << " with publisher '" << c.publisher << "'";
  }
}

}  // namespace
