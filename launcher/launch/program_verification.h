// Code-signature check of programs the launcher starts from folders that the update
// flow or a download fills (the game folder, DownloadTemp). A program is accepted only
// with an intact Authenticode signature, a signer chain that ends in a trusted root,
// and a signer whose name equals the installation's publisher.
// Blocking (reads the file); any thread; no shared state.
#pragma once

namespace launcher {

// Error codes of the check, in the order the checks run.
enum class VerifyResult {
  kAccepted = 0,        // all checks passed
  kNoPublisher,         // no publisher is configured: nothing can be accepted
  kBadPath,             // the path cannot be made absolute or converted
  kSignatureInvalid,    // WinVerifyTrust refused it: unsigned, modified or malformed
  kNoSigner,            // the embedded signature names no signer certificate
  kChainUntrusted,      // the signer's chain does not end in a trusted root
  kPolicyFailed,        // the chain fails the code-signing policy
  kForeignPublisher,    // signed, but by someone else
};

const char* VerifyResultText(VerifyResult result);

// Checks `path` (ANSI, may be relative) against `publisherName`.
VerifyResult VerifyProgram(const char* path, const char* publisherName);

}  // namespace launcher
