#include "common/codesign/program_verification.h"

#include "common/codesign/cert_checks.h"
#include "common/codesign/time_stamp.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstring>
#include <string>
#include <vector>

namespace common {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

std::wstring WidePath(const char* path) {
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  int wide = MultiByteToWideChar(CP_ACP, 0, full, -1, nullptr, 0);
  if (wide <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, full, -1, &out[0], wide);
  out.resize(static_cast<size_t>(wide) - 1);
  return out;
}

// Read access only, and no sharing but reading: nobody can write, delete or rename
// the file while this handle is open. The loader's own read-and-execute open of the
// program is still allowed.
ScopedHandle OpenHeldStill(const std::wstring& path) {
  return ScopedHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// One WinVerifyTrust run over an open file, with its state kept until destruction so
// that the signer and chain it found can be read.
class TrustState {
 public:
  TrustState(const std::wstring& path, HANDLE file) {
    m_file.cbStruct = sizeof(m_file);
    m_file.pcwszFilePath = path.c_str();
    m_file.hFile = file;
    m_data.cbStruct = sizeof(m_data);
    m_data.dwUIChoice = WTD_UI_NONE;
    m_data.fdwRevocationChecks = WTD_REVOKE_NONE;
    m_data.dwUnionChoice = WTD_CHOICE_FILE;
    m_data.pFile = &m_file;
    m_data.dwStateAction = WTD_STATEACTION_VERIFY;
    m_status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &m_action, &m_data);
  }
  ~TrustState() {
    m_data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &m_action, &m_data);
  }
  TrustState(const TrustState&) = delete;
  TrustState& operator=(const TrustState&) = delete;

  bool SignatureIntact() const { return m_status == ERROR_SUCCESS; }

  // What WinVerifyTrust found, or null.
  CRYPT_PROVIDER_DATA* Provider() const {
    return m_data.hWVTStateData ? WTHelperProvDataFromStateData(m_data.hWVTStateData) : nullptr;
  }
  // The first signer as WinVerifyTrust judged it, or null.
  CRYPT_PROVIDER_SGNR* Signer() const {
    CRYPT_PROVIDER_DATA* provider = Provider();
    return provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  }

 private:
  GUID m_action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  WINTRUST_FILE_INFO m_file = {};
  WINTRUST_DATA m_data = {};
  LONG m_status = TRUST_E_NOSIGNATURE;
};

PCCERT_CONTEXT SignerCertificate(const CRYPT_PROVIDER_SGNR& signer) {
  if (signer.csCertChain == 0 || !signer.pasCertChain) return nullptr;
  return signer.pasCertChain[0].pCert;
}

// The chain was built by WinVerifyTrust at the signature's verified time stamp, or at
// the current time without one; a rebuilt chain would ignore the time stamp.
bool SignerChainTrusted(const CRYPT_PROVIDER_SGNR& signer) { return ChainTrusted(signer.pChainContext); }

// The signer must be allowed to sign code: either its certificate names no usages
// at all, or code signing is among them.
bool ValidForCodeSigning(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  if (!CertGetEnhancedKeyUsage(certificate, 0, nullptr, &size)) return false;
  std::vector<BYTE> buffer(size);
  auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
  if (!CertGetEnhancedKeyUsage(certificate, 0, usage, &size)) return false;
  if (usage->cUsageIdentifier == 0) return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
  for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
    if (strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_CODE_SIGNING) == 0) return true;
  }
  return false;
}

VerifyResult VerifyOpenFile(const std::wstring& path, HANDLE file, const char* publisherName) {
  TrustState trust(path, file);
  if (!trust.SignatureIntact()) return VerifyResult::kSignatureInvalid;
  const CRYPT_PROVIDER_SGNR* signer = trust.Signer();
  PCCERT_CONTEXT certificate = signer ? SignerCertificate(*signer) : nullptr;
  if (!certificate) return VerifyResult::kNoSigner;
  if (!TimeStampSound(*trust.Provider(), *signer)) return VerifyResult::kTimestampInvalid;
  if (!SignerChainTrusted(*signer)) return VerifyResult::kChainUntrusted;
  if (!ValidForCodeSigning(certificate) || !PassesCodeSigningPolicy(signer->pChainContext))
    return VerifyResult::kPolicyFailed;
  if (SignerDisplayName(certificate) != publisherName) return VerifyResult::kForeignPublisher;
  return VerifyResult::kAccepted;
}

}  // namespace

const char* VerifyResultText(VerifyResult result) {
  switch (result) {
    case VerifyResult::kAccepted: return "accepted";
    case VerifyResult::kNoPublisher: return "no publisher configured";
    case VerifyResult::kBadPath: return "bad path";
    case VerifyResult::kFileUnavailable: return "program file missing or in use";
    case VerifyResult::kSignatureInvalid: return "missing or invalid signature";
    case VerifyResult::kNoSigner: return "no signer certificate";
    case VerifyResult::kTimestampInvalid: return "invalid time stamp";
    case VerifyResult::kChainUntrusted: return "untrusted certificate chain";
    case VerifyResult::kPolicyFailed: return "code-signing policy failed";
    case VerifyResult::kForeignPublisher: return "foreign publisher";
  }
  return "unknown";
}

VerifyResult VerifyProgram(const char* path, const char* publisherName,
                           ScopedHandle* held) {
  if (held) held->Reset();
  if (!publisherName || !*publisherName) return VerifyResult::kNoPublisher;
  std::wstring widePath = WidePath(path ? path : "");
  if (widePath.empty()) return VerifyResult::kBadPath;
  ScopedHandle file = OpenHeldStill(widePath);
  if (!file) return VerifyResult::kFileUnavailable;
  VerifyResult result = VerifyOpenFile(widePath, file.Get(), publisherName);
  if (result == VerifyResult::kAccepted && held) *held = std::move(file);
  return result;
}

}  // namespace common
