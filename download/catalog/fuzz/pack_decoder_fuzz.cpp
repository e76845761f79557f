// Fuzz target: the streaming pack decoder over arbitrary served bodies, fed in two
// pieces split where the input's last byte says, as a body arrives over a socket.
// The sink checks the order of what comes out and reads every byte it is handed.
// The dictionary is capped at 1 MiB (a caller's lower limit; larger ones are refused
// before decoding), so each input costs about what it decodes, not a 64 MiB allocation.
#include "download/catalog/pack_file.h"

#include <cstdlib>

namespace {

class CheckingSink : public vmr::PackSink {
 public:
  void OnUnpackedBytes(const uint8_t* data, size_t size) override {
    for (size_t i = 0; i < size; ++i) m_sink ^= data[i];
    m_unpacked += size;
  }
  bool OnEntryBegin(const vmr::PackEntry& entry) override {
    if (m_inEntry || entry.data != nullptr) abort();
    if (entry.relativePath.size() >= vmr::kPackEntryPathSize) abort();
    if (entry.safePath != vmr::IsSafePackPath(entry.relativePath)) abort();
    m_inEntry = true;
    m_left = entry.size;
    return true;
  }
  bool OnEntryData(const uint8_t* data, size_t size) override {
    if (!m_inEntry || size > m_left) abort();
    for (size_t i = 0; i < size; ++i) m_sink ^= data[i];
    m_left -= size;
    return true;
  }
  bool OnEntryEnd() override {
    if (!m_inEntry || m_left != 0) abort();
    m_inEntry = false;
    return true;
  }
  bool InEntry() const { return m_inEntry; }
  uint64_t Unpacked() const { return m_unpacked; }

 private:
  volatile uint8_t m_sink = 0;
  bool m_inEntry = false;
  size_t m_left = 0;
  uint64_t m_unpacked = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckingSink sink;
  vmr::PackLimits limits;
  limits.maxDictionarySize = 1u << 20;
  vmr::PackStreamDecoder decoder(sink, limits);
  size_t split = size == 0 ? 0 : data[size - 1] % (size + 1);
  vmr::PackResult result = decoder.Feed(data, split);
  if (result == vmr::kPackOk) result = decoder.Feed(data + split, size - split);
  if (result == vmr::kPackOk) result = decoder.Finish();
  if (sink.Unpacked() > decoder.UnpackedSize()) abort();
  if (result == vmr::kPackOk) {
    if (sink.InEntry() || sink.Unpacked() != decoder.UnpackedSize()) abort();
  }
  return 0;
}
