// Fuzz target: the packed-file decoder over arbitrary served bodies.
#include "download/catalog/pack_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vmr::PackContents pack;
  vmr::PackResult result = vmr::DecodePackedFile(data, size, pack);
  if (result != vmr::kPackOk) {
    if (!pack.entries.empty()) abort();
    return 0;
  }
  const uint8_t* begin = pack.buffer.data();
  const uint8_t* end = begin + pack.buffer.size();
  for (const vmr::PackEntry& entry : pack.entries) {
    if (entry.data < begin || entry.data + entry.size > end) abort();
    if (entry.relativePath.size() >= vmr::kPackEntryPathSize) abort();
    if (entry.safePath != vmr::IsSafePackPath(entry.relativePath)) abort();
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < entry.size; ++i) sink ^= entry.data[i];  // every byte readable
  }
  return 0;
}
