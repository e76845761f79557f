// vmr::DeltaDecoder: rebuilds a file's new content from a delta body (segments, each a
// zstd frame against one window of the older content: download/manifest/delta_format.h).
// The body streams in as it arrives; the rebuilt bytes go out, in order, to a
// DeltaOutput. The older content is read through a DeltaReferenceSource, one window at a
// time. Nothing is accepted beyond the expected result size, nor a window or a zstd
// window beyond the format's limits.
//
// Portable C++17 over libzstd; one per body; no shared state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "download/manifest/delta_format.h"

namespace vmr {

class DeltaOutput {
 public:
  virtual ~DeltaOutput() = default;
  // False stops the decoding (kOutputFailed).
  virtual bool OnResultBytes(const uint8_t* data, size_t size) = 0;
};

// The older content, one window at a time.
class DeltaReferenceSource {
 public:
  virtual ~DeltaReferenceSource() = default;
  virtual uint64_t Size() const = 0;
  // Bytes [offset, offset + length) of the older content (inside Size()), valid until the
  // next call or the source's end; null when they cannot be read.
  virtual const uint8_t* View(uint64_t offset, size_t length) = 0;
};

// An older content already in memory.
class MemoryReference : public DeltaReferenceSource {
 public:
  MemoryReference(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint64_t Size() const override { return m_size; }
  const uint8_t* View(uint64_t offset, size_t) override { return m_data + offset; }

 private:
  const uint8_t* m_data;
  size_t m_size;
};

enum class DeltaResult {
  kOk,
  kOutOfMemory,      // the decoder's context or buffer could not be had
  kBadFrame,         // not a segment this reference decodes (corrupt, another kind, too large a window)
  kTrailingBytes,    // bytes after the last segment
  kTooLong,          // the result runs past the expected size
  kIncomplete,       // at Finish: the last segment did not end
  kSizeMismatch,     // at Finish: the result is shorter than expected
  kOutputFailed,     // the output refused the bytes
  kReferenceFailed,  // the older content could not be read
};

const char* DeltaResultText(DeltaResult result);

class DeltaDecoder {
 public:
  DeltaDecoder();
  ~DeltaDecoder();
  DeltaDecoder(const DeltaDecoder&) = delete;
  DeltaDecoder& operator=(const DeltaDecoder&) = delete;

  // Starts a body against `reference` (kept alive by the caller until the decoder goes
  // or Begin is called again), whose result must be `resultSize` bytes.
  DeltaResult Begin(DeltaReferenceSource& reference, uint64_t resultSize, DeltaOutput& output);
  // The body's next bytes. After a failure every call returns it again.
  DeltaResult Feed(const uint8_t* data, size_t size);
  // The body has ended: the last segment must be whole and the result its expected size.
  DeltaResult Finish();
  uint64_t ResultBytes() const { return m_produced; }

 private:
  struct Context;
  DeltaResult Fail(DeltaResult result) { return m_failure = result; }
  // Takes reference-frame bytes from `data`; starts the segment once it is whole.
  DeltaResult TakeReferenceFrame(const uint8_t* data, size_t size, size_t& used);
  // Decodes what `data` holds of the segment's frame; `outputFull`: decoded bytes may
  // be left behind.
  DeltaResult DecodeFrame(const uint8_t* data, size_t size, size_t& used, bool& outputFull);

  std::unique_ptr<Context> m_context;
  DeltaReferenceSource* m_reference = nullptr;
  DeltaOutput* m_output = nullptr;
  uint64_t m_expected = 0;
  uint64_t m_produced = 0;
  uint64_t m_segmentProduced = 0;
  bool m_inFrame = false;  // past a reference frame, inside its segment's zstd frame
  uint8_t m_referenceFrame[kDeltaReferenceFrameSize] = {};
  size_t m_referenceFrameBytes = 0;
  DeltaResult m_failure = DeltaResult::kOk;
};

}  // namespace vmr
