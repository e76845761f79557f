#include "common/codesign/time_stamp.h"

#include "common/codesign/cert_checks.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace common {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr BYTE kOctetString = 0x04;
constexpr BYTE kSequence = 0x30;
constexpr BYTE kSet = 0x31;
constexpr BYTE kAuthenticatedAttributes = 0xA0;  // [0] IMPLICIT SET OF Attribute

// One DER element inside a buffer: where it starts and how long its parts are.
struct Element {
  BYTE tag = 0;
  const BYTE* start = nullptr;  // the tag byte
  size_t headerSize = 0;
  size_t contentSize = 0;
  const BYTE* content() const { return start + headerSize; }
  size_t size() const { return headerSize + contentSize; }
};

bool ReadElement(const BYTE* at, size_t available, Element* out) {
  if (available < 2) return false;
  size_t header = 2;
  size_t length = at[1];
  if (length & 0x80) {
    size_t count = length & 0x7F;
    if (count == 0 || count > 4 || available < 2 + count) return false;
    length = 0;
    for (size_t i = 0; i < count; ++i) length = (length << 8) | at[2 + i];
    header += count;
  }
  if (length > available - header) return false;
  *out = Element{at[0], at, header, length};
  return true;
}

// The first direct child of a SignerInfo SEQUENCE with the given tag, or false.
bool FindChild(const BYTE* data, size_t size, BYTE tag, Element* found) {
  Element signerInfo;
  if (!ReadElement(data, size, &signerInfo) || signerInfo.tag != kSequence) return false;
  const BYTE* at = signerInfo.content();
  const BYTE* end = at + signerInfo.contentSize;
  while (at < end) {
    Element child;
    if (!ReadElement(at, static_cast<size_t>(end - at), &child)) return false;
    if (child.tag == tag) {
      *found = child;
      return true;
    }
    at += child.size();
  }
  return false;
}

struct ProviderReleaser {
  void operator()(HCRYPTPROV* provider) const {
    CryptReleaseContext(*provider, 0);
    delete provider;
  }
};

class HashOf {
 public:
  HashOf(HCRYPTPROV provider, ALG_ID algorithm, const BYTE* data, size_t size) {
    if (!CryptCreateHash(provider, algorithm, 0, 0, &m_hash)) m_hash = 0;
    if (m_hash && !CryptHashData(m_hash, data, static_cast<DWORD>(size), 0)) Reset();
  }
  ~HashOf() { Reset(); }
  HashOf(const HashOf&) = delete;
  HashOf& operator=(const HashOf&) = delete;

  HCRYPTHASH get() const { return m_hash; }
  std::vector<BYTE> Value() const {
    DWORD size = 0, sizeSize = sizeof(size);
    if (!m_hash || !CryptGetHashParam(m_hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeSize, 0))
      return std::vector<BYTE>();
    std::vector<BYTE> value(size);
    if (!CryptGetHashParam(m_hash, HP_HASHVAL, value.data(), &size, 0)) return std::vector<BYTE>();
    return value;
  }

 private:
  void Reset() {
    if (m_hash) CryptDestroyHash(m_hash);
    m_hash = 0;
  }
  HCRYPTHASH m_hash = 0;
};

class PublicKey {
 public:
  PublicKey(HCRYPTPROV provider, PCCERT_CONTEXT certificate) {
    if (!CryptImportPublicKeyInfo(provider, X509_ASN_ENCODING,
                                  &certificate->pCertInfo->SubjectPublicKeyInfo, &m_key))
      m_key = 0;
  }
  ~PublicKey() {
    if (m_key) CryptDestroyKey(m_key);
  }
  PublicKey(const PublicKey&) = delete;
  PublicKey& operator=(const PublicKey&) = delete;
  HCRYPTKEY get() const { return m_key; }

 private:
  HCRYPTKEY m_key = 0;
};

// The message digest attribute of a decoded SignerInfo.
bool MessageDigest(const CMSG_SIGNER_INFO& signer, std::vector<BYTE>* digest) {
  for (DWORD i = 0; i < signer.AuthAttrs.cAttr; ++i) {
    const CRYPT_ATTRIBUTE& attribute = signer.AuthAttrs.rgAttr[i];
    if (strcmp(attribute.pszObjId, szOID_RSA_messageDigest) != 0 || attribute.cValue != 1) continue;
    Element octets;
    if (!ReadElement(attribute.rgValue[0].pbData, attribute.rgValue[0].cbData, &octets) ||
        octets.tag != kOctetString)
      return false;
    digest->assign(octets.content(), octets.content() + octets.contentSize);
    return true;
  }
  return false;
}

const CRYPT_ATTRIBUTE* FindAttribute(const CRYPT_ATTRIBUTES& attributes, const char* oid) {
  for (DWORD i = 0; i < attributes.cAttr; ++i) {
    if (strcmp(attributes.rgAttr[i].pszObjId, oid) == 0 && attributes.rgAttr[i].cValue > 0)
      return &attributes.rgAttr[i];
  }
  return nullptr;
}

std::vector<BYTE> DecodeObject(const char* structType, const CRYPT_ATTR_BLOB& blob) {
  DWORD size = 0;
  if (!CryptDecodeObjectEx(kEncoding, structType, blob.pbData, blob.cbData, 0, nullptr, nullptr,
                           &size))
    return std::vector<BYTE>();
  std::vector<BYTE> decoded(size);
  if (!CryptDecodeObjectEx(kEncoding, structType, blob.pbData, blob.cbData, 0, nullptr,
                           decoded.data(), &size))
    return std::vector<BYTE>();
  return decoded;
}

std::vector<BYTE> EncodedSigner(HCRYPTMSG message) {
  DWORD size = 0;
  if (!CryptMsgGetParam(message, CMSG_ENCODED_SIGNER, 0, nullptr, &size) || !size)
    return std::vector<BYTE>();
  std::vector<BYTE> encoded(size);
  if (!CryptMsgGetParam(message, CMSG_ENCODED_SIGNER, 0, encoded.data(), &size))
    return std::vector<BYTE>();
  encoded.resize(size);
  return encoded;
}

bool TrustedForTimeStamps(PCCERT_CONTEXT authority, FILETIME at, HCERTSTORE extra) {
  return ChainTrusted(BuildChainForUsage(authority, szOID_PKIX_KP_TIMESTAMP_SIGNING, &at, extra).get());
}

// True when `counterSignature` (an encoded SignerInfo) was made by `authority` over
// the signature of `encodedSigner` (the encoded SignerInfo it counter-signs): its
// message digest attribute is the hash of that signature, and its signature over its
// authenticated attributes verifies with the authority's public key. Done here, as
// Wine's CryptMsgVerifyCountersignatureEncoded fails every call.
bool CounterSignatureVerifies(const std::vector<BYTE>& encodedSigner,
                              const CRYPT_ATTR_BLOB& counterSignature, PCCERT_CONTEXT authority) {
  std::vector<BYTE> decoded = DecodeObject(PKCS7_SIGNER_INFO, counterSignature);
  if (decoded.empty() || !authority) return false;
  const auto* counterSigner = reinterpret_cast<const CMSG_SIGNER_INFO*>(decoded.data());
  ALG_ID hashAlgorithm = CertOIDToAlgId(counterSigner->HashAlgorithm.pszObjId);
  if (GET_ALG_CLASS(hashAlgorithm) != ALG_CLASS_HASH) return false;

  // Both signatures and the signed attributes exactly as encoded.
  Element signedSignature, attributes, signature;
  if (!FindChild(encodedSigner.data(), encodedSigner.size(), kOctetString, &signedSignature) ||
      !FindChild(counterSignature.pbData, counterSignature.cbData, kAuthenticatedAttributes,
                 &attributes) ||
      !FindChild(counterSignature.pbData, counterSignature.cbData, kOctetString, &signature))
    return false;

  std::unique_ptr<HCRYPTPROV, ProviderReleaser> provider(new HCRYPTPROV(0));
  if (!CryptAcquireContextW(provider.get(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
    *provider = 0;
    return false;
  }

  // The time stamp is of this signature.
  std::vector<BYTE> expected;
  if (!MessageDigest(*counterSigner, &expected)) return false;
  HashOf signedHash(*provider, hashAlgorithm, signedSignature.content(), signedSignature.contentSize);
  if (signedHash.Value() != expected) return false;

  // The attributes are signed as a SET OF, not under their implicit tag.
  std::vector<BYTE> signedAttributes(attributes.start, attributes.start + attributes.size());
  signedAttributes[0] = kSet;
  HashOf attributesHash(*provider, hashAlgorithm, signedAttributes.data(), signedAttributes.size());
  PublicKey key(*provider, authority);
  if (!attributesHash.get() || !key.get()) return false;
  // CryptoAPI takes the signature in little-endian order.
  std::vector<BYTE> reversed(signature.content(), signature.content() + signature.contentSize);
  std::reverse(reversed.begin(), reversed.end());
  return CryptVerifySignatureW(attributesHash.get(), reversed.data(),
                               static_cast<DWORD>(reversed.size()), key.get(), nullptr, 0) != FALSE;
}

}  // namespace

// An Authenticode time stamp is a counter-signature over the signature. The verifier
// takes its time for the signer's chain; some implementations (Wine's among them) do
// so without checking who made it. So it is checked here: the counter-signature must
// verify, its authority must chain to a trusted root for time stamping at that time,
// and its time must be the one the chain was built at. No counter-signature: nothing
// to check (the chain was then built at the current time, or the system verified a
// time stamp of another form itself).
bool TimeStampSound(const CRYPT_PROVIDER_DATA& provider, const CRYPT_PROVIDER_SGNR& signer) {
  if (!signer.psSigner) return true;
  const CRYPT_ATTRIBUTE* counterSign = FindAttribute(signer.psSigner->UnauthAttrs, szOID_RSA_counterSign);
  if (!counterSign) return true;
  const CRYPT_ATTR_BLOB& stamp = counterSign->rgValue[0];
  std::vector<BYTE> decoded = DecodeObject(PKCS7_SIGNER_INFO, stamp);
  if (decoded.empty()) return false;
  const auto* counterSigner = reinterpret_cast<const CMSG_SIGNER_INFO*>(decoded.data());

  const CRYPT_ATTRIBUTE* signingTime = FindAttribute(counterSigner->AuthAttrs, szOID_RSA_signingTime);
  if (!signingTime) return false;
  FILETIME stampTime = {};
  DWORD timeSize = sizeof(stampTime);
  if (!CryptDecodeObjectEx(kEncoding, X509_CHOICE_OF_TIME, signingTime->rgValue[0].pbData,
                           signingTime->rgValue[0].cbData, 0, nullptr, &stampTime, &timeSize))
    return false;
  if (CompareFileTime(&stampTime, &signer.sftVerifyAsOf) != 0) return false;

  ScopedCertStore store(CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, provider.hMsg));
  if (!store) return false;
  CERT_INFO wanted = {};
  wanted.Issuer = counterSigner->Issuer;
  wanted.SerialNumber = counterSigner->SerialNumber;
  ScopedCertificate authority(CertFindCertificateInStore(store.get(), kEncoding, 0,
                                                         CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
  if (!authority) return false;
  std::vector<BYTE> encodedSigner = EncodedSigner(provider.hMsg);
  if (encodedSigner.empty()) return false;
  if (!CounterSignatureVerifies(encodedSigner, stamp, authority.get())) return false;
  return TrustedForTimeStamps(authority.get(), stampTime, store.get());
}

}  // namespace common
