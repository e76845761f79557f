/*
 * Checks a manifest's detached signature in stages and returns the result of the first stage that
 * fails. CryptoAPI first verifies the signature and yields the signer's certificate; the message
 * is then decoded a second time to reach its signed attributes and embedded certificates. The
 * signed digest is compared with a freshly computed one, and only after that are the chain, the
 * code-signing policy and the signer's name examined.
 */
#include "download/trust/manifest_signature.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>
#include <vector>

#include "common/codesign/cert_checks.h"
#include "download/trust/sha256.h"

namespace vmr {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// The decoded detached message, for its signer's attributes and certificates.
class DetachedMessage {
 public:
  // A detached message is fed in two rounds, first the signature and then the content, each marked
  // as final. The && chain stops at the first failure, so Ok() is true only when both rounds went
  // through.
  DetachedMessage(const std::string& signature, const std::string& content) {
    m_message = CryptMsgOpenToDecode(kEncoding, CMSG_DETACHED_FLAG, 0, 0, nullptr, nullptr);
    m_ok = m_message &&
           CryptMsgUpdate(m_message, reinterpret_cast<const BYTE*>(signature.data()),
                          static_cast<DWORD>(signature.size()), TRUE) &&
           CryptMsgUpdate(m_message, reinterpret_cast<const BYTE*>(content.data()),
                          static_cast<DWORD>(content.size()), TRUE);
  }
  ~DetachedMessage() {
    if (m_store) CertCloseStore(m_store, 0);
    if (m_message) CryptMsgClose(m_message);
  }
  // A copy would close the same message and store handles a second time.
  DetachedMessage(const DetachedMessage&) = delete;
  DetachedMessage& operator=(const DetachedMessage&) = delete;

  bool Ok() const { return m_ok; }

  // Asks for the size first, then for the data; index 0 means the first signer. Structures
  // returned here hold pointers into this same buffer, so the vector must outlive their use.
  // Shrinking or moving it keeps the allocation, and those pointers stay valid.
  std::vector<BYTE> Param(DWORD type) const {
    DWORD size = 0;
    if (!CryptMsgGetParam(m_message, type, 0, nullptr, &size) || size == 0) return {};
    std::vector<BYTE> buffer(size);
    if (!CryptMsgGetParam(m_message, type, 0, buffer.data(), &size)) return {};
    buffer.resize(size);
    return buffer;
  }

  // Opened on the first call and closed by the destructor, so callers must not close it or use it
  // after this object is gone.
  HCERTSTORE Store() {
    if (!m_store) m_store = CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, m_message);
    return m_store;
  }

 private:
  HCRYPTMSG m_message = nullptr;
  HCERTSTORE m_store = nullptr;
  bool m_ok = false;
};

// The signed SHA-256 messageDigest attribute, or an empty vector.
std::vector<BYTE> SignedSha256Digest(const DetachedMessage& message) {
  std::vector<BYTE> signerBuffer = message.Param(CMSG_SIGNER_INFO_PARAM);
  if (signerBuffer.empty()) return {};
  auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(signerBuffer.data());
  // The messageDigest attribute does not name its algorithm; the signer's hash algorithm tells
  // whether it is SHA-256.
  if (!signer->HashAlgorithm.pszObjId || strcmp(signer->HashAlgorithm.pszObjId, szOID_NIST_sha256) != 0) return {};
  // Only the authenticated attributes are searched, because the signature covers these and not the
  // unauthenticated ones.
  for (DWORD i = 0; i < signer->AuthAttrs.cAttr; ++i) {
    const CRYPT_ATTRIBUTE& attribute = signer->AuthAttrs.rgAttr[i];
    if (strcmp(attribute.pszObjId, szOID_PKCS_9_MESSAGE_DIGEST) != 0 || attribute.cValue != 1) continue;
    DWORD size = 0;
    const CRYPT_ATTR_BLOB& value = attribute.rgValue[0];
    // The value is a DER OCTET STRING, not the bare digest: for SHA-256 it takes 34 bytes, two of
    // header and 32 of digest. The first call only finds the size of the decoded form.
    if (!CryptDecodeObject(kEncoding, X509_OCTET_STRING, value.pbData, value.cbData, 0, nullptr, &size)) return {};
    std::vector<BYTE> decoded(size);
    if (!CryptDecodeObject(kEncoding, X509_OCTET_STRING, value.pbData, value.cbData, 0, decoded.data(), &size))
      return {};
    auto* octets = reinterpret_cast<const CRYPT_DATA_BLOB*>(decoded.data());
    // The decoded blob points into the local buffer, so its bytes are copied out before that
    // buffer goes.
    return std::vector<BYTE>(octets->pbData, octets->pbData + octets->cbData);
  }
  return {};
}

ManifestSignatureResult CheckChain(PCCERT_CONTEXT signer, HCERTSTORE messageStore) {
  // The message's own certificates are offered too, so that intermediates shipped with the
  // signature can complete the chain.
  common::ScopedCertChain chain =
      common::BuildChainForUsage(signer, szOID_PKIX_KP_CODE_SIGNING, nullptr, messageStore);
  if (!common::ChainTrusted(chain.get())) return ManifestSignatureResult::kChainUntrusted;
  if (!common::PassesCodeSigningPolicy(chain.get())) return ManifestSignatureResult::kPolicyFailed;
  return ManifestSignatureResult::kAccepted;
}

}  // namespace

const char* ManifestSignatureText(ManifestSignatureResult result) {
  switch (result) {
    case ManifestSignatureResult::kAccepted: return "accepted";
    case ManifestSignatureResult::kNoPublisher: return "no publisher configured";
    case ManifestSignatureResult::kSignatureInvalid: return "missing or invalid signature";
    case ManifestSignatureResult::kNoDigestAttribute: return "no signed digest";
    case ManifestSignatureResult::kDigestMismatch: return "signed digest differs from the manifest";
    case ManifestSignatureResult::kChainUntrusted: return "untrusted certificate chain";
    case ManifestSignatureResult::kPolicyFailed: return "code-signing policy failed";
    case ManifestSignatureResult::kForeignPublisher: return "foreign publisher";
  }
  return "unknown";
}

ManifestSignatureResult VerifyManifestSignature(const std::string& manifest, const std::string& signature,
                                                const std::string& publisherName, std::string* signerName) {
  // Without this, an empty publisher name would equal an empty signer name in the last comparison.
  if (publisherName.empty()) return ManifestSignatureResult::kNoPublisher;
  // The shift binds before the comparison: 1048576 signature bytes still pass, one more is
  // refused. The manifest limit keeps its size within a DWORD for the casts below.
  if (signature.empty() || signature.size() > 1u << 20 || manifest.size() > 0x7fffffffu)
    return ManifestSignatureResult::kSignatureInvalid;
  CRYPT_VERIFY_MESSAGE_PARA para = {};
  para.cbSize = sizeof(para);
  para.dwMsgAndCertEncodingType = kEncoding;
  const BYTE* content[] = {reinterpret_cast<const BYTE*>(manifest.data())};
  DWORD contentSize[] = {static_cast<DWORD>(manifest.size())};
  PCCERT_CONTEXT signerCertificate = nullptr;
  // Signer index 0 is the same signer whose attributes Param reads later. The caller has to free
  // the returned certificate, hence the scoped holder ahead of the first return.
  const BOOL verified = CryptVerifyDetachedMessageSignature(
      &para, 0, reinterpret_cast<const BYTE*>(signature.data()), static_cast<DWORD>(signature.size()), 1,
      content, contentSize, &signerCertificate);
  common::ScopedCertificate signer(signerCertificate);
  if (!verified || !signer) return ManifestSignatureResult::kSignatureInvalid;

  DetachedMessage message(signature, manifest);
  if (!message.Ok()) return ManifestSignatureResult::kSignatureInvalid;
  std::vector<BYTE> signedDigest = SignedSha256Digest(message);
  // An empty vector, meaning no usable attribute was found, ends here as well.
  if (signedDigest.size() != 32) return ManifestSignatureResult::kNoDigestAttribute;
  Sha256Digest own{};
  // A failed hash also counts as a mismatch, and is tested first so that its digest is not
  // compared.
  if (!SystemSha256Of(manifest.data(), manifest.size(), &own) || memcmp(own.data(), signedDigest.data(), own.size()) != 0)
    return ManifestSignatureResult::kDigestMismatch;

  ManifestSignatureResult chain = CheckChain(signer.get(), message.Store());
  if (chain != ManifestSignatureResult::kAccepted) return chain;
  const std::string name = common::SignerDisplayName(signer.get());
  // Set before the name is compared, so a foreign signer can be reported; the earlier returns
  // leave the string untouched.
  if (signerName != nullptr) *signerName = name;
  if (name != publisherName) return ManifestSignatureResult::kForeignPublisher;
  return ManifestSignatureResult::kAccepted;
}

}  // namespace vmr
