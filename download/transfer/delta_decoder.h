// vmr::DeltaDecoder: rebuilds a file's new content from a delta body, one zstd frame
// made with the older content as a raw prefix (long-distance matching, a window of at
// most 2^30 bytes). The body streams in as it arrives; the rebuilt bytes go out, in
// order, to a DeltaOutput. The older content is held by the caller for the decoder's
// life. Nothing is accepted beyond the one frame or the expected result size.
//
// Portable C++17 over libzstd; one per body; no shared state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vmr {

constexpr int kMaxDeltaWindowLog = 30;

class DeltaOutput {
 public:
  virtual ~DeltaOutput() = default;
  // False stops the decoding (kOutputFailed).
  virtual bool OnResultBytes(const uint8_t* data, size_t size) = 0;
};

enum class DeltaResult {
  kOk,
  kOutOfMemory,   // the decoder's context or buffer could not be had
  kBadFrame,      // not a frame this reference decodes (corrupt, another kind, too large a window)
  kTrailingBytes, // bytes after the end of the frame
  kTooLong,       // the result runs past the expected size
  kIncomplete,    // at Finish: the frame did not end
  kSizeMismatch,  // at Finish: the result is shorter than expected
  kOutputFailed,  // the output refused the bytes
};

const char* DeltaResultText(DeltaResult result);

class DeltaDecoder {
 public:
  DeltaDecoder();
  ~DeltaDecoder();
  DeltaDecoder(const DeltaDecoder&) = delete;
  DeltaDecoder& operator=(const DeltaDecoder&) = delete;

  // Starts a body against `reference` (the older content, `referenceSize` bytes, kept
  // alive by the caller until the decoder goes or Begin is called again), whose result
  // must be `resultSize` bytes.
  DeltaResult Begin(const uint8_t* reference, size_t referenceSize, uint64_t resultSize, DeltaOutput& output);
  // The body's next bytes. After a failure every call returns it again.
  DeltaResult Feed(const uint8_t* data, size_t size);
  // The body has ended: the frame must be whole and the result its expected size.
  DeltaResult Finish();
  uint64_t ResultBytes() const { return m_produced; }

 private:
  struct Context;
  DeltaResult Fail(DeltaResult result) { return m_failure = result; }

  std::unique_ptr<Context> m_context;
  DeltaOutput* m_output = nullptr;
  uint64_t m_expected = 0;
  uint64_t m_produced = 0;
  bool m_frameEnded = false;
  DeltaResult m_failure = DeltaResult::kOk;
};

}  // namespace vmr
