#include "download/transfer/delta_decoder.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace vmr {
namespace {

constexpr size_t kOutputPiece = size_t(1) << 20;  // the rebuilt bytes go out in pieces of this size

struct DCtxRelease {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

}  // namespace

struct DeltaDecoder::Context {
  std::unique_ptr<ZSTD_DCtx, DCtxRelease> stream;
  std::unique_ptr<uint8_t[]> out;
  size_t outSize = 0;
};

const char* DeltaResultText(DeltaResult result) {
  switch (result) {
    case DeltaResult::kOk: return "ok";
    case DeltaResult::kOutOfMemory: return "out of memory";
    case DeltaResult::kBadFrame: return "the frame does not decode";
    case DeltaResult::kTrailingBytes: return "bytes after the frame";
    case DeltaResult::kTooLong: return "the result is too long";
    case DeltaResult::kIncomplete: return "the frame is cut";
    case DeltaResult::kSizeMismatch: return "the result is too short";
    case DeltaResult::kOutputFailed: return "the result could not be stored";
    case DeltaResult::kReferenceFailed: return "the older content could not be read";
  }
  return "unknown";
}

// Defaulted here, where Context is complete, because the unique_ptr member must be able to destroy
// it.
DeltaDecoder::DeltaDecoder() = default;
DeltaDecoder::~DeltaDecoder() = default;

DeltaResult DeltaDecoder::Begin(DeltaReferenceSource& reference, uint64_t resultSize, DeltaOutput& output) {
  m_reference = &reference;
  m_output = &output;
  m_expected = resultSize;
  m_produced = 0;
  m_inFrame = false;
  m_referenceFrameBytes = 0;
  m_failure = DeltaResult::kOk;
  // A short result needs no longer piece than itself.
  const size_t piece = size_t(std::max<uint64_t>(1, std::min<uint64_t>(resultSize, kOutputPiece)));
  if (!m_context || m_context->outSize < piece) {
    std::unique_ptr<Context> context(new (std::nothrow) Context);
    if (!context) return Fail(DeltaResult::kOutOfMemory);
    context->stream.reset(ZSTD_createDCtx());
    context->out.reset(new (std::nothrow) uint8_t[piece]);
    context->outSize = piece;
    if (!context->stream || !context->out) return Fail(DeltaResult::kOutOfMemory);
    m_context = std::move(context);
  }
  ZSTD_DCtx* stream = m_context->stream.get();
  ZSTD_DCtx_reset(stream, ZSTD_reset_session_and_parameters);
  if (ZSTD_isError(ZSTD_DCtx_setParameter(stream, ZSTD_d_windowLogMax, kMaxDeltaWindowLog)))
    return Fail(DeltaResult::kOutOfMemory);
  return DeltaResult::kOk;
}

DeltaResult DeltaDecoder::Feed(const uint8_t* data, size_t size) {
  if (m_failure != DeltaResult::kOk) return m_failure;
  if (!m_context || m_output == nullptr) return Fail(DeltaResult::kBadFrame);
  size_t at = 0;
  for (;;) {
    size_t used = 0;
    if (!m_inFrame) {
      if (at == size) break;
      const DeltaResult step = TakeReferenceFrame(data + at, size - at, used);
      if (step != DeltaResult::kOk) return Fail(step);
      at += used;
      continue;
    }
    bool outputFull = false;
    const DeltaResult step = DecodeFrame(data + at, size - at, used, outputFull);
    if (step != DeltaResult::kOk) return Fail(step);
    at += used;
    if (!m_inFrame || outputFull) continue;  // the next segment, or decoded bytes left behind
    if (at == size) break;                   // the frame waits for more of the body
    if (used == 0) return Fail(DeltaResult::kBadFrame);  // neither input taken nor output given
  }
  return DeltaResult::kOk;
}

DeltaResult DeltaDecoder::TakeReferenceFrame(const uint8_t* data, size_t size, size_t& used) {
  if (m_produced == m_expected) return DeltaResult::kTrailingBytes;  // the result is whole
  used = std::min(size, kDeltaReferenceFrameSize - m_referenceFrameBytes);
  std::memcpy(m_referenceFrame + m_referenceFrameBytes, data, used);
  m_referenceFrameBytes += used;
  if (m_referenceFrameBytes < kDeltaReferenceFrameSize) return DeltaResult::kOk;
  m_referenceFrameBytes = 0;
  DeltaReference window;
  const uint64_t available = m_reference->Size();
  if (!DecodeDeltaReference(m_referenceFrame, window) || window.length > kMaxDeltaReference ||
      window.offset > available || window.length > available - window.offset)
    return DeltaResult::kBadFrame;
  static const uint8_t kNothing = 0;
  const uint8_t* view = window.length == 0 ? &kNothing : m_reference->View(window.offset, size_t(window.length));
  if (view == nullptr) return DeltaResult::kReferenceFailed;
  ZSTD_DCtx* stream = m_context->stream.get();
  ZSTD_DCtx_reset(stream, ZSTD_reset_session_only);
  if (ZSTD_isError(ZSTD_DCtx_refPrefix(stream, view, size_t(window.length)))) return DeltaResult::kOutOfMemory;
  m_inFrame = true;
  m_segmentProduced = 0;
  return DeltaResult::kOk;
}

DeltaResult DeltaDecoder::DecodeFrame(const uint8_t* data, size_t size, size_t& used, bool& outputFull) {
  ZSTD_inBuffer in{data, size, 0};
  ZSTD_outBuffer out{m_context->out.get(), m_context->outSize, 0};
  const size_t hint = ZSTD_decompressStream(m_context->stream.get(), &out, &in);
  if (ZSTD_isError(hint)) {
    return ZSTD_getErrorCode(hint) == ZSTD_error_memory_allocation ? DeltaResult::kOutOfMemory
                                                                   : DeltaResult::kBadFrame;
  }
  used = in.pos;
  if (out.pos > m_expected - m_produced) return DeltaResult::kTooLong;
  if (out.pos != 0 && !m_output->OnResultBytes(m_context->out.get(), out.pos)) return DeltaResult::kOutputFailed;
  m_produced += out.pos;
  m_segmentProduced += out.pos;
  outputFull = out.pos == out.size;
  if (hint == 0) {
    // A frame of nothing (a skippable one in its place, or an empty one) is no segment.
    if (m_segmentProduced == 0) return DeltaResult::kBadFrame;
    m_inFrame = false;
  }
  return DeltaResult::kOk;
}

DeltaResult DeltaDecoder::Finish() {
  if (m_failure != DeltaResult::kOk) return m_failure;
  if (m_inFrame || m_referenceFrameBytes != 0) return Fail(DeltaResult::kIncomplete);
  if (m_produced != m_expected) return Fail(DeltaResult::kSizeMismatch);
  return DeltaResult::kOk;
}

}  // namespace vmr
