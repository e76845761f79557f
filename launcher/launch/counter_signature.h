// The check of a PKCS#7 counter-signature (an Authenticode time stamp) over a
// signer's signature, done here because not every system's crypt32 does it (Wine's
// CryptMsgVerifyCountersignatureEncoded fails every call).
// Windows; blocking; any thread; no shared state.
#pragma once
#include <windows.h>
#include <wincrypt.h>

#include <vector>

namespace launcher {

// True when `counterSignature` (an encoded SignerInfo) was made by `authority` over
// the signature of `encodedSigner` (the encoded SignerInfo it counter-signs): its
// message digest attribute is the hash of that signature, and its signature over its
// authenticated attributes verifies with the authority's public key.
bool CounterSignatureVerifies(const std::vector<BYTE>& encodedSigner,
                              const CRYPT_ATTR_BLOB& counterSignature, PCCERT_CONTEXT authority);

}  // namespace launcher
