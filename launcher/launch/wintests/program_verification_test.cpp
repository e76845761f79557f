// Signature check against real Authenticode signatures made by the test_signing
// fixture: the test root is trusted in this Wine prefix only.
#include "launcher/launch/program_verification.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const char kPublisher[] = "Zarn Test Publisher";

// ZW_BINARY_DIR is a Unix path; Wine sees it under drive Z:.
std::string SignedCopy(const char* kind) {
  const char* build = getenv("ZW_BINARY_DIR");
  std::string path = std::string("Z:") + (build ? build : "") + "/signed/" + kind + "/trust_test_root.exe";
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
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
