/*
 * Splits certificate judgement into building a chain, testing it and naming the signer. Both tests
 * only borrow the chain, whether built here or by WinVerifyTrust, and refuse null.
 */
#include "common/codesign/cert_checks.h"

namespace common {

ScopedCertChain BuildChainForUsage(PCCERT_CONTEXT certificate, const char* usageOid,
                                   const FILETIME* at, HCERTSTORE extra) {
  char* usages[] = {const_cast<char*>(usageOid)};
  CERT_CHAIN_PARA para = {};
  para.cbSize = sizeof(para);
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  FILETIME time = at ? *at : FILETIME{};
  // Succeeds even for an untrusted or expired chain, whose errors land in TrustStatus; flags of 0
  // request no revocation check.
  if (!CertGetCertificateChain(nullptr, certificate, at ? &time : nullptr, extra, &para, 0, nullptr, &chain))
    return nullptr;
  return ScopedCertChain(chain);
}

bool ChainTrusted(const CERT_CHAIN_CONTEXT* chain) {
  return chain && chain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR;
}

bool PassesCodeSigningPolicy(const CERT_CHAIN_CONTEXT* chain) {
  if (!chain) return false;
  CERT_CHAIN_POLICY_PARA para = {};
  para.cbSize = sizeof(para);
  CERT_CHAIN_POLICY_STATUS status = {};
  status.cbSize = sizeof(status);
  // The return value only says the policy could be evaluated; the verdict is in dwError, so both
  // are needed.
  return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain, &para, &status) &&
         status.dwError == 0;
}

std::string SignerDisplayName(PCCERT_CONTEXT certificate) {
  char name[256] = {};
  DWORD length = CertGetNameStringA(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof(name));
  // The length counts the terminating null, so 1 means no name was found.
  return length > 1 ? std::string(name) : std::string();
}

}  // namespace common
