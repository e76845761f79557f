/*
 * Describes the served files, writes the manifest and has openssl sign it when a certificate is
 * given. The entries made by DescribeServed reach WriteManifest, which sorts them, adds them to
 * one vmr::Manifest and formats that as text. The text must be on disk before Sign runs, because
 * openssl reads it by its path. The first step that fails sets `error` and ends the work.
 */
#include "tools/publish/manifest_output.h"

#include "tools/publish/host_files.h"

#include <algorithm>

namespace publish {

// A 1000-byte file packed into 400 bytes gets a served size of 400 and an unpacked size of 1000.
// For a plain file `content` is not read and the unpacked fields keep their initial values.
vmr::ManifestEntry DescribeServed(const std::string& servedPath,
                                  const std::vector<uint8_t>& body, bool packed,
                                  const std::vector<uint8_t>& content) {
  vmr::ManifestEntry entry;
  entry.servedPath = servedPath;
  entry.servedSize = body.size();
  entry.servedDigest = vmr::Sha256::Of(body.data(), body.size());
  entry.packed = packed;
  if (packed) {
    entry.unpackedSize = content.size();
    entry.unpackedDigest = vmr::Sha256::Of(content.data(), content.size());
  }
  return entry;
}

// Each element is one argument, so paths with spaces need no quoting. -binary stops openssl from
// converting line ends, which would change the digest.
std::vector<std::string> SignCommand(const std::string& openssl, const std::string& certificate,
                                     const std::string& key, const std::string& manifestPath,
                                     const std::string& signaturePath) {
  return {openssl, "cms",         "-sign",  "-binary", "-md",    "sha256",   "-nosmimecap",
          "-outform", "DER",      "-in",    manifestPath, "-signer", certificate, "-inkey",
          key,     "-out",        signaturePath};
}

namespace {

bool Sign(const PublishOptions& options, const std::string& manifestPath,
          const std::string& signaturePath, std::string& error) {
  // openssl writes beside the target; the signature appears whole or not at all.
  std::string temporary = signaturePath + ".signing";
  // A file left by an earlier run must not be taken for the new signature.
  RemoveFile(temporary);
  int status = RunProgram(SignCommand(options.opensslProgram, options.signCertificate,
                                      options.signKey, manifestPath, temporary));
  std::vector<uint8_t> signature;
  // Exit status 0 alone is not enough: the output must also be readable and start as DER does. The
  // empty test comes before signature[0] is read.
  bool made = status == 0 && ReadFileBytes(temporary, signature) && !signature.empty() &&
              signature[0] == 0x30;  // a DER SEQUENCE
  RemoveFile(temporary);
  if (!made) {
    error = "signing the manifest with " + options.opensslProgram + " failed (exit status " +
            std::to_string(status) + "); no version was published";
    return false;
  }
  if (WriteFileBytes(signaturePath, signature.data(), signature.size())) return true;
  error = "cannot write " + signaturePath;
  return false;
}

}  // namespace

bool WriteManifest(const PublishOptions& options, int version,
                   std::vector<vmr::ManifestEntry> entries, std::string& error) {
  // The order depends on the paths alone, not on the order in which the entries were made.
  std::sort(entries.begin(), entries.end(),
            [](const vmr::ManifestEntry& a, const vmr::ManifestEntry& b) {
              return a.servedPath < b.servedPath;
            });
  vmr::Manifest manifest;
  manifest.gameName = options.gameName;
  manifest.version = version;
  for (const vmr::ManifestEntry& entry : entries) {
    // Nothing is written yet, so a refusal here leaves the files on disk as they were.
    if (!manifest.Add(entry)) {
      error = "two served files differ only in letter case: " + entry.servedPath;
      return false;
    }
  }
  std::string text;
  vmr::ManifestStatus status = vmr::FormatManifest(manifest, text);
  if (status != vmr::ManifestStatus::kOk) {
    error = std::string("cannot write the manifest: ") + vmr::ManifestStatusText(status);
    return false;
  }
  std::string path = ServedFilePath(options.outDir, vmr::ManifestServedPath(options.gameName, version),
                                    options.layout);
  if (!WriteFileBytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
    error = "cannot write " + path;
    return false;
  }
  std::string signaturePath = ServedFilePath(
      options.outDir, vmr::ManifestSignatureServedPath(options.gameName, version), options.layout);
  if (options.signCertificate.empty()) {
    RemoveFile(signaturePath);  // never leave a signature of other content beside it
    return true;
  }
  return Sign(options, path, signaturePath, error);
}

}  // namespace publish
