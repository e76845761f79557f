// Manifest reader on any bytes. A text it accepts must be exactly the writer's text of
// what it read (one spelling per manifest), and read back to the same entries.
#include "download/manifest/manifest.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vmr::Manifest manifest;
  size_t line = 0;
  const char* text = reinterpret_cast<const char*>(data);
  if (vmr::ParseManifest(text, size, manifest, &line) != vmr::ManifestStatus::kOk) return 0;
  std::string written;
  if (vmr::FormatManifest(manifest, written) != vmr::ManifestStatus::kOk) abort();
  if (written != std::string(text, size)) abort();
  for (const vmr::ManifestEntry& entry : manifest.Entries())
    if (manifest.Find(entry.servedPath) != &entry) abort();
  return 0;
}
