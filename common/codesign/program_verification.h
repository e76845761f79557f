// Code-signature check of programs the launcher starts from folders that the update
// flow or a download fills (the game folder, DownloadTemp). A program is accepted only
// with an intact Authenticode signature, a signer chain that ends in a trusted root,
// and a signer whose name equals the installation's publisher.
//
// The file is opened once, with write and delete sharing denied, and everything is
// judged through that handle: the signature, and the signer and chain that
// WinVerifyTrust itself found (built at the time of a verified time stamp, so a
// time-stamped program still passes after its certificate expired). Handing the
// handle to the caller keeps the file from being changed, replaced or renamed until
// the caller has started it.
// Blocking (reads the file); any thread; no shared state.
#pragma once

#include "common/win_handle.h"

namespace common {

// Error codes of the check, in the order the checks run.
enum class VerifyResult {
  kAccepted = 0,        // all checks passed
  kNoPublisher,         // no publisher is configured: nothing can be accepted
  kBadPath,             // the path cannot be made absolute or converted
  kFileUnavailable,     // missing, or open for writing elsewhere: cannot be held still
  kSignatureInvalid,    // WinVerifyTrust refused it: unsigned, modified or malformed
  kNoSigner,            // the embedded signature names no signer certificate
  kTimestampInvalid,    // a time stamp whose signature or authority does not verify
  kChainUntrusted,      // the signer's chain does not end in a trusted root, or has expired
  kPolicyFailed,        // the chain fails the code-signing policy
  kForeignPublisher,    // signed, but by someone else
};

const char* VerifyResultText(VerifyResult result);

// Checks the program at `path` (ANSI, may be relative) against `publisherName`.
// With `held` given and the result kAccepted, `*held` receives the open file (read
// access; writing, deleting and renaming it fail while it is open): start the
// program by the same `path` while it is held, then let it go. Otherwise `*held`
// is left empty and the file is closed before the call returns.
VerifyResult VerifyProgram(const char* path, const char* publisherName,
                           ScopedHandle* held = nullptr);

}  // namespace common
