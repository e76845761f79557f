#include "tools/publish/pack_decision.h"

#include "tools/publish/pack_writer.h"
#include "download/catalog/pack_file.h"

#include <lzma.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace publish {

bool FitsPackedFile(uint64_t size) {
  const uint64_t table = 4 + vmr::kPackEntrySize;
  return size <= vmr::kMaxPackUnpackedSize - table;
}

namespace {

// An LZMA encoder kept for probe after probe: every probe has the same settings, so
// liblzma keeps its buffers from one file to the next instead of allocating and
// clearing them per file. Only the compressed size is kept.
class ProbeEncoder {
 public:
  ~ProbeEncoder() { lzma_end(&m_stream); }

  // Compressed size of `data` at `level`, or false when the encoder fails.
  bool CompressedSize(const uint8_t* data, size_t size, int level, uint64_t& compressed) {
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, uint32_t(std::clamp(level, 0, 9)))) return false;
    options.dict_size = uint32_t(std::max<uint64_t>(
        LZMA_DICT_SIZE_MIN, std::min<uint64_t>(options.dict_size, kPackProbeSize)));
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_encoder(&m_stream, filters) != LZMA_OK) return false;
    m_stream.next_in = data;
    m_stream.avail_in = size;
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
      m_stream.next_out = m_sink;
      m_stream.avail_out = sizeof m_sink;
      ret = lzma_code(&m_stream, LZMA_FINISH);
    }
    compressed = m_stream.total_out;
    return ret == LZMA_STREAM_END;
  }

 private:
  lzma_stream m_stream = LZMA_STREAM_INIT;
  uint8_t m_sink[64 * 1024];
};

// Idle encoders, one for each thread that probed at once. (A pool rather than
// thread_local objects, whose destructors the MinGW runtime runs unreliably.)
class ProbeEncoderPool {
 public:
  std::unique_ptr<ProbeEncoder> Take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_idle.empty()) return std::make_unique<ProbeEncoder>();
    std::unique_ptr<ProbeEncoder> encoder = std::move(m_idle.back());
    m_idle.pop_back();
    return encoder;
  }
  void Give(std::unique_ptr<ProbeEncoder> encoder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idle.push_back(std::move(encoder));
  }

 private:
  std::mutex m_mutex;
  std::vector<std::unique_ptr<ProbeEncoder>> m_idle;
};

ProbeEncoderPool g_probeEncoders;

bool ProbeMayPack(const std::vector<uint8_t>& content, int level) {
  size_t probed = std::min(content.size(), kPackProbeSize);
  uint64_t compressed = 0;
  std::unique_ptr<ProbeEncoder> encoder = g_probeEncoders.Take();
  bool ok = encoder->CompressedSize(content.data(), probed, level, compressed);
  g_probeEncoders.Give(std::move(encoder));
  if (!ok) return true;  // let the full trial report the failure
  return compressed * 1000 <= uint64_t(probed) * (1000 - kProbeSavingPerMille);
}

}  // namespace

bool DecidePacking(const std::string& relativePath, const std::vector<uint8_t>& content,
                   PackMode mode, int level, bool& packed, std::vector<uint8_t>& packedBody,
                   std::string& error) {
  packed = false;
  packedBody.clear();
  if (mode == PackMode::kNone || !FitsPackedFile(content.size()) ||
      (mode == PackMode::kAuto && !ProbeMayPack(content, level)))
    return true;
  PackInput input;
  input.relativePath = relativePath;
  input.data = content.data();
  input.size = content.size();
  if (!EncodePackedFile({input}, level, packedBody, error)) return false;
  packed = mode == PackMode::kAll || packedBody.size() <= content.size() - content.size() / 10;
  if (!packed) packedBody.clear();
  return true;
}

}  // namespace publish
