#include "tools/publish/pack_decision.h"

#include "tools/publish/pack_writer.h"

namespace publish {
namespace {

bool ProbeMayPack(const std::vector<uint8_t>& content, int level) {
  if (content.size() <= kPackProbeSize) return true;  // the full trial is the probe
  uint8_t properties[5];
  std::vector<uint8_t> stream;
  std::string ignored;
  if (!CompressLzma1(content.data(), kPackProbeSize, level, properties, stream, ignored))
    return true;  // let the full trial report the failure
  return stream.size() * 1000 <= kPackProbeSize * (1000 - kProbeSavingPerMille);
}

}  // namespace

bool DecidePacking(const std::string& relativePath, const std::vector<uint8_t>& content,
                   PackMode mode, int level, bool& packed, std::vector<uint8_t>& packedBody,
                   std::string& error) {
  packed = false;
  packedBody.clear();
  if (mode == PackMode::kNone || (mode == PackMode::kAuto && !ProbeMayPack(content, level)))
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
