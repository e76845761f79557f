// The manifest's signature check against real CMS signatures made with openssl by the
// test signers (manifest_signatures.sh); the test root is trusted in this prefix only.
#include "download/trust/manifest_signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "download/trust/sha256.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/windows_path.h"

namespace {

using vmr::ManifestSignatureResult;

const char kPublisher[] = "Zarn Test Publisher";

std::string Sample(const char* name) {
  return testbed::ReadWholeFile(testbed::EnvironmentPath("ZW_BINARY_DIR") + "\\signed\\manifest\\" + name);
}

// Each row differs from the first in one thing, the signature or the configured publisher, so the
// expected result names the check that must catch it. The name with " Ltd" added shows that a
// common beginning is not a match, and the empty name that a good signature is refused while no
// publisher is configured.
TEST(ManifestSignature, OnlyTheConfiguredPublishersSignatureOfThisContentIsAccepted) {
  struct Case {
    const char* manifest;
    const char* signature;
    const char* publisher;
    ManifestSignatureResult expected;
  } const cases[] = {
      {"manifest.txt", "publisher.p7s", kPublisher, ManifestSignatureResult::kAccepted},
      {"manifest.txt", "foreign.p7s", kPublisher, ManifestSignatureResult::kForeignPublisher},
      {"manifest.txt", "selfsigned.p7s", kPublisher, ManifestSignatureResult::kChainUntrusted},
      {"manifest.txt", "noattr.p7s", kPublisher, ManifestSignatureResult::kNoDigestAttribute},
      {"manifest.txt", "sha1.p7s", kPublisher, ManifestSignatureResult::kNoDigestAttribute},
      {"manifest.txt", "garbage.p7s", kPublisher, ManifestSignatureResult::kSignatureInvalid},
      {"manifest.txt", "missing.p7s", kPublisher, ManifestSignatureResult::kSignatureInvalid},
      {"manifest.txt", "publisher.p7s", "Zarn Test Publisher Ltd", ManifestSignatureResult::kForeignPublisher},
      {"manifest.txt", "publisher.p7s", "", ManifestSignatureResult::kNoPublisher},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, vmr::VerifyManifestSignature(Sample(c.manifest), Sample(c.signature), c.publisher))
        << c.manifest << " + " << c.signature << " for '" << c.publisher << "'";
  }
}

TEST(ManifestSignature, AChangedManifestIsRefusedEvenWhereTheSystemDoesNotCompareTheDigest) {
  std::string changed = Sample("changed.txt");
  // An empty text would be refused as well, and the test would then pass without having tried the
  // changed manifest.
  ASSERT_FALSE(changed.empty());
  // The signature is the one accepted for manifest.txt above, so the content alone can cause the
  // refusal.
  ManifestSignatureResult result = vmr::VerifyManifestSignature(changed, Sample("publisher.p7s"), kPublisher);
  // Windows refuses it in the system's check; Wine lets it through to our digest check.
  EXPECT_TRUE(result == ManifestSignatureResult::kDigestMismatch ||
              result == ManifestSignatureResult::kSignatureInvalid)
      << vmr::ManifestSignatureText(result);
  // One line end added after the last byte must already break the match; which refusal it gives is
  // left open.
  EXPECT_NE(ManifestSignatureResult::kAccepted,
            vmr::VerifyManifestSignature(Sample("manifest.txt") + "\n", Sample("publisher.p7s"), kPublisher));
}

TEST(SystemSha256, GivesTheStandardDigestsWholeAndInPieces) {
  // The 56-byte text has no room for the 9 bytes of padding and length in its 64-byte block, so it
  // needs a second one. The million letters span many updates.
  struct Case {
    std::string input;
    const char* hex;
  } const cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    vmr::Sha256Digest whole{};
    ASSERT_TRUE(vmr::SystemSha256Of(c.input.data(), c.input.size(), &whole));
    EXPECT_EQ(c.hex, vmr::DigestHex(whole));
    vmr::SystemSha256 pieces;
    // 4093 is 63 blocks of 64 bytes plus 61, so the pieces end inside a block and the hash has to
    // carry the rest over. A million bytes make 245 pieces, the last of 1308 bytes. The empty
    // input makes none, so Finish has to work without an Update.
    for (size_t at = 0; at < c.input.size(); at += 4093) {
      pieces.Update(c.input.data() + at, std::min<size_t>(4093, c.input.size() - at));
    }
    vmr::Sha256Digest joined = pieces.Finish();
    EXPECT_TRUE(pieces.Ok());
    EXPECT_EQ(c.hex, vmr::DigestHex(joined)) << "in pieces";
  }
}

// The engine checks bodies with its own SHA-256 (the processor's SHA extensions where
// it has them): it must give the system's digest for every length.
TEST(SystemSha256, AgreesWithTheEnginesOwnDigest) {
  std::string data(200000, '\0');
  uint32_t seed = 7;
  // The fixed seed gives the same bytes on each run. The top byte is taken because the low bits of
  // such a generator repeat after a few steps.
  for (char& c : data) c = char((seed = seed * 1103515245u + 12345u) >> 24);
  // The lengths lie on and beside the 64-byte block border, where padding changes, and reach up to
  // long inputs.
  for (size_t length : {0u, 1u, 63u, 64u, 65u, 4097u, 131072u, 199999u}) {
    vmr::Sha256Digest system{};
    ASSERT_TRUE(vmr::SystemSha256Of(data.data() + 1, length, &system));
    // Starting one byte into the buffer tries input off its usual alignment; 199999 bytes from
    // there end exactly at the last one.
    EXPECT_EQ(vmr::DigestHex(system), vmr::DigestHex(vmr::Sha256::Of(data.data() + 1, length))) << length;
  }
}

}  // namespace
