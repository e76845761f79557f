// Certificate checks shared by every signature the deliverables judge (programs, their
// time stamps, the update's manifest): crypt32 owners, a chain built for one usage,
// the Authenticode policy, and the signer's name as the publisher setting names it.
// Windows; any thread; no shared state.
#pragma once
#include <windows.h>
#include <wincrypt.h>

#include <memory>
#include <string>

namespace common {

struct CertStoreCloser {
  void operator()(void* store) const { CertCloseStore(store, 0); }
};
using ScopedCertStore = std::unique_ptr<void, CertStoreCloser>;
struct CertChainFreer {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using ScopedCertChain = std::unique_ptr<const CERT_CHAIN_CONTEXT, CertChainFreer>;
struct CertificateFreer {
  void operator()(const CERT_CONTEXT* certificate) const { CertFreeCertificateContext(certificate); }
};
using ScopedCertificate = std::unique_ptr<const CERT_CONTEXT, CertificateFreer>;

// The chain of `certificate` for the extended key usage `usageOid`, built at `at`
// (null: now) with `extra` (may be null) as further certificates. Null when it
// cannot be built; check ChainTrusted before relying on it.
ScopedCertChain BuildChainForUsage(PCCERT_CONTEXT certificate, const char* usageOid,
                                   const FILETIME* at, HCERTSTORE extra);

// The chain ends in a trusted root and nothing in it is in error.
bool ChainTrusted(const CERT_CHAIN_CONTEXT* chain);

// The chain passes the system's Authenticode (code-signing) policy.
bool PassesCodeSigningPolicy(const CERT_CHAIN_CONTEXT* chain);

// The subject's simple display name, as `[Verification] Publisher` names it; empty when
// the certificate has none.
std::string SignerDisplayName(PCCERT_CONTEXT certificate);

}  // namespace common
