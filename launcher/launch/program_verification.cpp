/*
 * Decides whether a program file may be started, stopping at the first check that fails.
 * VerifyProgram makes the path absolute and wide, lets WinVerifyTrust compare the file with its
 * signature, then reads the signer certificate out of that signature. Chain builds and judges the
 * path from this certificate to a root, and the signer's name is compared last. EmbeddedSigner and
 * Chain own their Windows handles for the length of one call, so nothing is kept between calls.
 */
#include "launcher/launch/program_verification.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <string>
#include <vector>

namespace launcher {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Resolves a relative path against the current directory, so the result depends on that directory
// at the time of the call. Every failure gives an empty string, which the caller reports as a bad
// path.
std::wstring WidePath(const char* path) {
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
  // When the buffer is too small the call returns the size it needs, not a copied length, so a
  // value of MAX_PATH or more means `full` holds no usable path.
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  int wide = MultiByteToWideChar(CP_ACP, 0, full, -1, nullptr, 0);
  if (wide <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, full, -1, &out[0], wide);
  // The -1 length made the count include the NUL, which must not stay inside the string.
  out.resize(static_cast<size_t>(wide) - 1);
  return out;
}

bool SignatureIntact(const std::wstring& path) {
  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // The verify call leaves provider state attached to `data`; a second call with the same
  // structure releases it. The verdict is already in `status`, so the result of closing cannot
  // change it.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return status == ERROR_SUCCESS;
}

// The message, its certificate store and the signer certificate of a signed file.
class EmbeddedSigner {
 public:
  // Any failing step returns early and leaves the certificate null, which is how the caller learns
  // of it. Handles opened before that point are still released by the destructor.
  explicit EmbeddedSigner(const std::wstring& path) {
    DWORD encoding = 0, contentType = 0, formatType = 0;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(),
                          CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType,
                          &formatType, &m_store, &m_message, nullptr))
      return;
    DWORD size = 0;
    // The first call only asks for the size of the signer information; the second fills the
    // buffer. Index 0 selects the first signer of the message.
    if (!CryptMsgGetParam(m_message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || !size)
      return;
    std::vector<BYTE> buffer(size);
    if (!CryptMsgGetParam(m_message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size))
      return;
    auto* signer = reinterpret_cast<CMSG_SIGNER_INFO*>(buffer.data());
    CERT_INFO wanted = {};
    // Issuer and serial number are copied as pointers into `buffer`, so the buffer must live until
    // the search below is done. Together they identify the one certificate that the signer refers
    // to.
    wanted.Issuer = signer->Issuer;
    wanted.SerialNumber = signer->SerialNumber;
    m_certificate = CertFindCertificateInStore(m_store, kEncoding, 0, CERT_FIND_SUBJECT_CERT,
                                               &wanted, nullptr);
  }
  ~EmbeddedSigner() {
    if (m_certificate) CertFreeCertificateContext(m_certificate);
    if (m_store) CertCloseStore(m_store, 0);
    if (m_message) CryptMsgClose(m_message);
  }
  EmbeddedSigner(const EmbeddedSigner&) = delete;
  EmbeddedSigner& operator=(const EmbeddedSigner&) = delete;

  PCCERT_CONTEXT certificate() const { return m_certificate; }
  HCERTSTORE store() const { return m_store; }

 private:
  HCERTSTORE m_store = nullptr;
  HCRYPTMSG m_message = nullptr;
  PCCERT_CONTEXT m_certificate = nullptr;
};

class Chain {
 public:
  // `extraStore` offers the certificates packed in the signature as links between signer and root.
  // The requested usage makes a chain not valid for code signing carry an error status, and the
  // null time judges validity as of now.
  Chain(PCCERT_CONTEXT certificate, HCERTSTORE extraStore) {
    static char codeSigning[] = szOID_PKIX_KP_CODE_SIGNING;
    char* usages[] = {codeSigning};
    CERT_CHAIN_PARA para = {};
    para.cbSize = sizeof(para);
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, extraStore, &para, 0, nullptr,
                                 &m_chain))
      m_chain = nullptr;
  }
  ~Chain() {
    if (m_chain) CertFreeCertificateChain(m_chain);
  }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  // A chain can be built and still be faulty, so a non-null pointer is not enough: a single error
  // bit in the status refuses it.
  bool Trusted() const { return m_chain && m_chain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR; }

  bool PassesPolicy() const {
    if (!m_chain) return false;
    CERT_CHAIN_POLICY_PARA para = {};
    para.cbSize = sizeof(para);
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof(status);
    // The return value only tells whether the policy could be evaluated; the verdict itself is in
    // `dwError`, so both are tested.
    return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, m_chain, &para,
                                            &status) &&
           status.dwError == 0;
  }

 private:
  PCCERT_CHAIN_CONTEXT m_chain = nullptr;
};

std::string SignerName(PCCERT_CONTEXT certificate) {
  char name[256] = {};
  DWORD length = CertGetNameStringA(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr,
                                    name, sizeof(name));
  // The length includes the NUL, so 1 means that no name was found.
  return length > 1 ? std::string(name) : std::string();
}

}  // namespace

const char* VerifyResultText(VerifyResult result) {
  switch (result) {
    case VerifyResult::kAccepted: return "accepted";
    case VerifyResult::kNoPublisher: return "no publisher configured";
    case VerifyResult::kBadPath: return "bad path";
    case VerifyResult::kSignatureInvalid: return "missing or invalid signature";
    case VerifyResult::kNoSigner: return "no signer certificate";
    case VerifyResult::kChainUntrusted: return "untrusted certificate chain";
    case VerifyResult::kPolicyFailed: return "code-signing policy failed";
    case VerifyResult::kForeignPublisher: return "foreign publisher";
  }
  return "unknown";
}

VerifyResult VerifyProgram(const char* path, const char* publisherName) {
  if (!publisherName || !*publisherName) return VerifyResult::kNoPublisher;
  std::wstring widePath = WidePath(path ? path : "");
  if (widePath.empty()) return VerifyResult::kBadPath;
  if (!SignatureIntact(widePath)) return VerifyResult::kSignatureInvalid;
  // `signer` is declared before `chain` and therefore destroyed after it, keeping the certificate
  // and store open while the chain is in use.
  EmbeddedSigner signer(widePath);
  if (!signer.certificate()) return VerifyResult::kNoSigner;
  Chain chain(signer.certificate(), signer.store());
  if (!chain.Trusted()) return VerifyResult::kChainUntrusted;
  if (!chain.PassesPolicy()) return VerifyResult::kPolicyFailed;
  // The comparison is exact, including letter case. A certificate without a name gives an empty
  // string, which cannot match because an empty publisher was turned away at the start.
  if (SignerName(signer.certificate()) != publisherName) return VerifyResult::kForeignPublisher;
  return VerifyResult::kAccepted;
}

}  // namespace launcher
