// Check of the detached signature of a version's manifest: a CMS signature (DER) by
// the installation's publisher, whose chain ends in a trusted root and passes the
// code-signing policy, as for the programs the launcher starts. The signed
// messageDigest attribute must equal our own SHA-256 of the manifest: the system's
// check of a detached signature does not compare it everywhere.
// Blocking; any thread; no shared state. Windows only.
#pragma once
#include <string>

namespace vmr {

// Error codes of the check, in the order the checks run.
enum class ManifestSignatureResult {
  kAccepted = 0,        // all checks passed
  kNoPublisher,         // no publisher is configured: nothing can be accepted
  kSignatureInvalid,    // not a CMS signature of this content, or malformed
  kNoDigestAttribute,   // no signed SHA-256 messageDigest attribute
  kDigestMismatch,      // the signed digest is not the manifest's
  kChainUntrusted,      // the signer's chain does not end in a trusted root
  kPolicyFailed,        // the chain fails the code-signing policy
  kForeignPublisher,    // signed, but by someone else
};

const char* ManifestSignatureText(ManifestSignatureResult result);

// `signerName`, when given, receives the signer's display name once the chain passed
// (what a kForeignPublisher names instead of `publisherName`).
ManifestSignatureResult VerifyManifestSignature(const std::string& manifest, const std::string& signature,
                                                const std::string& publisherName, std::string* signerName = nullptr);

}  // namespace vmr
