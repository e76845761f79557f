// The publisher's side of the signed manifest: what each served file adds to it, and
// writing (and signing) it beside the catalogs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "download/manifest/manifest.h"
#include "tools/publish/publisher.h"

namespace publish {

// The manifest line of a served file: its size and SHA-256, and for a packed one those
// of the one file the pack holds (`content`). Any thread.
vmr::ManifestEntry DescribeServed(const std::string& servedPath,
                                  const std::vector<uint8_t>& body, bool packed,
                                  const std::vector<uint8_t>& content);

// The signing command for the operator's certificate and key: a detached CMS signature
// in DER whose signed attributes carry the SHA-256 messageDigest of the manifest; the
// signer's certificate travels with it.
std::vector<std::string> SignCommand(const std::string& openssl, const std::string& certificate,
                                     const std::string& key, const std::string& manifestPath,
                                     const std::string& signaturePath);

// Writes the manifest of `version` (entries in byte order of their paths) and, when the
// options name a certificate, its signature. False with `error` when a file cannot be
// written or the signing command fails.
bool WriteManifest(const PublishOptions& options, int version,
                   std::vector<vmr::ManifestEntry> entries, std::string& error);

}  // namespace publish
