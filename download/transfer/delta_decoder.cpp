/*
 * Turns one zstd frame, fed in pieces, into result bytes passed on one output buffer at a time.
 * Begin arms the context with the reference, Feed decodes and counts, and Finish judges whether
 * the frame and the count are complete. The first failure sticks until the next Begin, so a caller
 * may check late without more output going out.
 */
#include "download/transfer/delta_decoder.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <new>

namespace vmr {
namespace {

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
  }
  return "unknown";
}

// Defaulted here, where Context is complete, because the unique_ptr member must be able to destroy
// it.
DeltaDecoder::DeltaDecoder() = default;
DeltaDecoder::~DeltaDecoder() = default;

DeltaResult DeltaDecoder::Begin(const uint8_t* reference, size_t referenceSize, uint64_t resultSize,
                                DeltaOutput& output) {
  m_output = &output;
  m_expected = resultSize;
  m_produced = 0;
  m_frameEnded = false;
  m_failure = DeltaResult::kOk;
  // The context is kept only once whole, so after a failed allocation the next Begin tries again;
  // later bodies reuse it.
  if (!m_context) {
    std::unique_ptr<Context> context(new (std::nothrow) Context);
    if (!context) return Fail(DeltaResult::kOutOfMemory);
    context->stream.reset(ZSTD_createDCtx());
    context->outSize = ZSTD_DStreamOutSize();
    context->out.reset(new (std::nothrow) uint8_t[context->outSize]);
    if (!context->stream || !context->out) return Fail(DeltaResult::kOutOfMemory);
    m_context = std::move(context);
  }
  ZSTD_DCtx* stream = m_context->stream.get();
  // Clears the last body's state and parameters, so the window limit and prefix must be set after
  // it. zstd's default limit would refuse windows above 2^27.
  ZSTD_DCtx_reset(stream, ZSTD_reset_session_and_parameters);
  if (ZSTD_isError(ZSTD_DCtx_setParameter(stream, ZSTD_d_windowLogMax, kMaxDeltaWindowLog)) ||
      ZSTD_isError(ZSTD_DCtx_refPrefix(stream, reference, referenceSize))) {
    return Fail(DeltaResult::kOutOfMemory);
  }
  return DeltaResult::kOk;
}

DeltaResult DeltaDecoder::Feed(const uint8_t* data, size_t size) {
  if (m_failure != DeltaResult::kOk) return m_failure;
  if (!m_context || m_output == nullptr) return Fail(DeltaResult::kBadFrame);
  ZSTD_inBuffer in{data, size, 0};
  bool outputFull = false;  // a full output buffer may leave more to take, input or not
  while (in.pos < in.size || outputFull) {
    if (m_frameEnded) return Fail(DeltaResult::kTrailingBytes);
    ZSTD_outBuffer out{m_context->out.get(), m_context->outSize, 0};
    const size_t hint = ZSTD_decompressStream(m_context->stream.get(), &out, &in);
    if (ZSTD_isError(hint)) {
      return Fail(ZSTD_getErrorCode(hint) == ZSTD_error_memory_allocation ? DeltaResult::kOutOfMemory
                                                                          : DeltaResult::kBadFrame);
    }
    // Checked before the output sees the bytes: with 100 expected and 90 produced, a 20-byte piece
    // fails whole. It also keeps the subtraction from wrapping.
    if (out.pos > m_expected - m_produced) return Fail(DeltaResult::kTooLong);
    if (out.pos != 0 && !m_output->OnResultBytes(m_context->out.get(), out.pos))
      return Fail(DeltaResult::kOutputFailed);
    m_produced += out.pos;
    // Zero means the frame is decoded and fully flushed; any input left then fails on the next
    // pass.
    m_frameEnded = hint == 0;
    outputFull = out.pos == out.size && !m_frameEnded;
  }
  return DeltaResult::kOk;
}

DeltaResult DeltaDecoder::Finish() {
  if (m_failure != DeltaResult::kOk) return m_failure;
  if (!m_frameEnded) return Fail(DeltaResult::kIncomplete);
  // Feed has already refused a longer result, so a difference here means a short one.
  if (m_produced != m_expected) return Fail(DeltaResult::kSizeMismatch);
  return DeltaResult::kOk;
}

}  // namespace vmr
