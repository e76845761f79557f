// Feeds arbitrary delta bodies (decoded as they arrive, before their digest is known)
// to the delta decoder against a fixed older content: it must never read outside that
// content, produce more than the expected result, or fail to stay failed.
// Input: two bytes of the expected result size (in KiB, plus one), then the body, fed in
// pieces whose sizes come from the body's own bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "download/transfer/delta_decoder.h"

namespace {

constexpr size_t kReferenceSize = 65536;

const std::vector<uint8_t>& Reference() {
  static const std::vector<uint8_t> reference = [] {
    std::vector<uint8_t> bytes(kReferenceSize);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7 + i / 4096);
    return bytes;
  }();
  return reference;
}

// Views outside the content abort; each view is a copy of its own, so that reading past
// it is seen by the address sanitizer.
class CheckedReference : public vmr::DeltaReferenceSource {
 public:
  uint64_t Size() const override { return kReferenceSize; }
  const uint8_t* View(uint64_t offset, size_t length) override {
    if (offset > kReferenceSize || length > kReferenceSize - offset) abort();
    m_view.assign(Reference().begin() + static_cast<ptrdiff_t>(offset),
                  Reference().begin() + static_cast<ptrdiff_t>(offset + length));
    return m_view.data();
  }

 private:
  std::vector<uint8_t> m_view;
};

struct CountingOutput : vmr::DeltaOutput {
  uint64_t produced = 0;
  bool OnResultBytes(const uint8_t*, size_t size) override {
    produced += size;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint64_t expected = (uint64_t(data[0]) << 8 | data[1]) * 1024 + 1;
  data += 2;
  size -= 2;
  CheckedReference reference;
  CountingOutput output;
  vmr::DeltaDecoder decoder;
  if (decoder.Begin(reference, expected, output) != vmr::DeltaResult::kOk) return 0;
  vmr::DeltaResult result = vmr::DeltaResult::kOk;
  for (size_t at = 0; at < size;) {
    const size_t piece = 1 + data[at] % 251;
    const size_t step = piece < size - at ? piece : size - at;
    const vmr::DeltaResult fed = decoder.Feed(data + at, step);
    if (result != vmr::DeltaResult::kOk && fed != result) abort();  // a failure stays
    result = fed;
    at += step;
  }
  decoder.Finish();
  if (output.produced > expected || decoder.ResultBytes() != output.produced) abort();
  return 0;
}
