/*
 * Turns a list of named byte ranges into one packed file body in three stages: lay out the plain
 * payload, compress it to a raw LZMA1 stream, put a header in front. EncodePackedFile runs them in
 * that order because the header needs both the property bytes the encoder settings give and the
 * payload's length. A stage that can fail returns false with `error` set, and EncodePackedFile
 * assigns its output body only once both such stages have succeeded.
 */
#include "tools/publish/pack_writer.h"

#include "download/catalog/pack_file.h"

#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace publish {
namespace {

// Low byte first whatever the host's byte order: 268 (0x10C) is stored as 0C 01 00 00.
void PutU32(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  p[2] = uint8_t(value >> 16);
  p[3] = uint8_t(value >> 24);
}

// Frees the encoder on every way out of CompressLzma1, the early error returns included.
struct LzmaStream {
  lzma_stream stream = LZMA_STREAM_INIT;
  ~LzmaStream() { lzma_end(&stream); }
};

}  // namespace

bool BuildPackPayload(const std::vector<PackInput>& entries, std::vector<uint8_t>& payload,
                      std::string& error) {
  // Summed in 64 bits and checked before anything is allocated or narrowed. Two entries of 10 and
  // 20 bytes give 4 + 2 * 268 + 30 = 570.
  uint64_t total = 4 + uint64_t(entries.size()) * vmr::kPackEntrySize;
  for (const PackInput& entry : entries) {
    // A path as long as the field is refused too, so at least one zero byte follows every stored
    // path.
    if (entry.relativePath.size() >= vmr::kPackEntryPathSize ||
        entry.relativePath.find('\0') != std::string::npos) {
      error = "pack entry path too long or not a text: " + entry.relativePath;
      return false;
    }
    total += entry.size;
  }
  if (total > vmr::kMaxPackUnpackedSize) {
    error = "pack larger than the decoder accepts";
    return false;
  }
  // The zero fill is part of the format: it pads the paths and leaves the first four bytes of each
  // record, which nothing below writes, at zero.
  payload.assign(size_t(total), 0);
  PutU32(payload.data(), uint32_t(entries.size()));
  size_t position = 4 + entries.size() * vmr::kPackEntrySize;
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* record = payload.data() + 4 + i * vmr::kPackEntrySize;
    PutU32(record + 4, uint32_t(entries[i].size));
    memcpy(record + 8, entries[i].relativePath.data(), entries[i].relativePath.size());
    if (entries[i].size) memcpy(payload.data() + position, entries[i].data, entries[i].size);
    position += entries[i].size;
  }
  return true;
}

bool CompressLzma1(const uint8_t* data, size_t size, int level, uint8_t properties[5],
                   std::vector<uint8_t>& stream, std::string& error) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, uint32_t(std::clamp(level, 0, 9)))) {
    error = "unsupported compression level";
    return false;
  }
  // Must precede the property encoding, which records the dictionary size. A 1000-byte payload
  // gets the library's minimum, not 1000.
  options.dict_size = uint32_t(
      std::max<uint64_t>(LZMA_DICT_SIZE_MIN, std::min<uint64_t>(options.dict_size, size)));
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_encode(&filters[0], properties) != LZMA_OK) {
    error = "cannot encode the LZMA properties";
    return false;
  }
  LzmaStream encoder;
  if (lzma_raw_encoder(&encoder.stream, filters) != LZMA_OK) {
    error = "cannot start the LZMA encoder";
    return false;
  }
  stream.resize(size + size / 2 + 4096);
  encoder.stream.next_in = data;
  encoder.stream.avail_in = size;
  lzma_ret ret = LZMA_OK;
  // All the input is given at once, so another round only means that more output room is needed.
  // Writing resumes at total_out, and the pointer is taken afresh because resize may move the
  // buffer.
  do {
    if (encoder.stream.total_out == stream.size()) stream.resize(stream.size() * 2);
    encoder.stream.next_out = stream.data() + encoder.stream.total_out;
    encoder.stream.avail_out = stream.size() - size_t(encoder.stream.total_out);
    ret = lzma_code(&encoder.stream, LZMA_FINISH);
  } while (ret == LZMA_OK);
  if (ret != LZMA_STREAM_END) {
    error = "LZMA encoder failed";
    return false;
  }
  stream.resize(size_t(encoder.stream.total_out));
  return true;
}

std::vector<uint8_t> AssemblePackBody(const uint8_t properties[5], uint64_t unpackedSize,
                                      const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> body(vmr::kPackHeaderSize, 0);
  memcpy(body.data(), properties, vmr::kPackPropertiesSize);
  char digits[vmr::kPackSizeFieldSize];
  int length = snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(unpackedSize));
  memcpy(body.data() + vmr::kPackPropertiesSize, digits, size_t(length));
  body.insert(body.end(), stream.begin(), stream.end());
  return body;
}

bool EncodePackedFile(const std::vector<PackInput>& entries, int level,
                      std::vector<uint8_t>& body, std::string& error) {
  std::vector<uint8_t> payload;
  if (!BuildPackPayload(entries, payload, error)) return false;
  uint8_t properties[5];
  std::vector<uint8_t> stream;
  if (!CompressLzma1(payload.data(), payload.size(), level, properties, stream, error))
    return false;
  body = AssemblePackBody(properties, payload.size(), stream);
  return true;
}

}  // namespace publish
