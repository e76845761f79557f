// Adds a test root certificate (DER or PEM file) to the CurrentUser "Root" store of
// the Wine prefix it runs in, so that programs signed by the test publisher verify.
// Test fixture only. Usage: trust_test_root CERT_FILE. Exit code 0 on success.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testbed/testkit/file_text.h"

namespace testbed {
namespace {

// PEM text becomes DER; DER stays as it is.
std::vector<BYTE> ToDer(const std::string& text) {
  if (text.empty() || text[0] != '-') return std::vector<BYTE>(text.begin(), text.end());
  DWORD size = 0;
  if (!CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
    return std::vector<BYTE>();
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
    return std::vector<BYTE>();
  der.resize(size);
  return der;
}

int TrustTestRoot(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: trust_test_root CERT_FILE\n");
    return 2;
  }
  std::vector<BYTE> der = ToDer(testbed::ReadWholeFile(argv[1]));
  if (der.empty()) {
    fprintf(stderr, "trust_test_root: cannot read a certificate from %s\n", argv[1]);
    return 1;
  }
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
  if (!store) {
    fprintf(stderr, "trust_test_root: cannot open the Root store (%lu)\n", GetLastError());
    return 1;
  }
  BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                static_cast<DWORD>(der.size()),
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  DWORD error = GetLastError();
  CertCloseStore(store, 0);
  if (!added) {
    fprintf(stderr, "trust_test_root: cannot add the certificate (%lu)\n", error);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace testbed

// The program entry point stays global: the runtime calls it by this name.
int main(int argc, char** argv) { return testbed::TrustTestRoot(argc, argv); }
