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
    if (m_requested && (m_entries++ != 0 || (entry.safePath && !vmr::SamePackPath(entry.relativePath, "a"))))
      abort();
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
  void SetRequested(bool requested) { m_requested = requested; }
  uint64_t Unpacked() const { return m_unpacked; }

 private:
  volatile uint8_t m_sink = 0;
  bool m_inEntry = false;
  bool m_requested = false;
  int m_entries = 0;
  size_t m_left = 0;
  uint64_t m_unpacked = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckingSink sink;
  vmr::PackLimits limits;
  limits.maxDictionarySize = 1u << 20;
  // Every other input is fetched as the one file "a": then only a pack of that one
  // entry reaches the sink.
  const bool requested = size > 0 && (data[0] & 1) != 0;
  if (requested) limits.requestedEntry = "a";
  sink.SetRequested(requested);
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
