// The check of an Authenticode time stamp, the counter-signature whose time
// WinVerifyTrust builds the signer's chain at. Not every verifier checks it (Wine's
// takes the time unverified), so a time-stamped program passes only when the
// counter-signature is sound.
// Windows; blocking; any thread; no shared state.
#pragma once
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>

namespace common {

// True when the first signer of a WinVerifyTrust state carries no Authenticode time
// stamp, or one that was made over its signature by an authority that chains to a
// trusted root for time stamping at the stamp's time, and whose time is the one the
// signer's chain was built at.
bool TimeStampSound(const CRYPT_PROVIDER_DATA& provider, const CRYPT_PROVIDER_SGNR& signer);

}  // namespace common
