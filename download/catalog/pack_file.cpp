#include "download/catalog/pack_file.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace vmr {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Owns the options block that lzma_properties_decode allocates.
struct LzmaFilterOptions {
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  ~LzmaFilterOptions() { free(filters[0].options); }
};

struct LzmaStream {
  lzma_stream stream = LZMA_STREAM_INIT;
  ~LzmaStream() { lzma_end(&stream); }
};

PackResult Uncompress(const uint8_t* properties, const uint8_t* stream, size_t streamSize,
                      PackBuffer& output) {
  LzmaFilterOptions options;
  if (lzma_properties_decode(&options.filters[0], nullptr, properties, kPackPropertiesSize) !=
      LZMA_OK)
    return kPackUncompressFailed;
  // The decoder never looks further back than what it has written, so a dictionary
  // larger than the output is wasted memory.
  auto* lzmaOptions = static_cast<lzma_options_lzma*>(options.filters[0].options);
  lzmaOptions->dict_size = uint32_t(std::max<uint64_t>(
      LZMA_DICT_SIZE_MIN, std::min<uint64_t>(lzmaOptions->dict_size, output.size())));
  LzmaStream decoder;
  lzma_ret ret = lzma_raw_decoder(&decoder.stream, options.filters);
  if (ret == LZMA_MEM_ERROR) return kPackOutOfMemory;
  if (ret != LZMA_OK) return kPackUncompressFailed;

  decoder.stream.next_in = stream;
  decoder.stream.avail_in = streamSize;
  decoder.stream.next_out = output.data();
  decoder.stream.avail_out = output.size();
  while (decoder.stream.avail_out > 0) {
    uint64_t before = decoder.stream.total_out;
    ret = lzma_code(&decoder.stream, LZMA_RUN);
    if (ret == LZMA_MEM_ERROR) return kPackOutOfMemory;
    if (ret == LZMA_STREAM_END && decoder.stream.avail_out == 0) break;  // marker right after U
    if (ret != LZMA_OK) return kPackUncompressFailed;  // also an end marker before U
    bool noProgress = decoder.stream.total_out == before;
    if (noProgress && decoder.stream.avail_in == 0) return kPackUncompressFailed;  // input short
  }
  return kPackOk;
}

PackResult ReadTable(PackContents& out) {
  const PackBuffer& data = out.buffer;
  if (data.size() < 4) return kPackBadSizeField;
  uint64_t count = ReadU32(data.data());
  uint64_t position = 4 + count * kPackEntrySize;
  if (position > data.size()) return kPackBadTable;
  std::vector<PackEntry> entries;
  entries.reserve(size_t(count));
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* record = data.data() + 4 + i * kPackEntrySize;
    uint64_t entrySize = ReadU32(record + 4);
    const char* name = reinterpret_cast<const char*>(record + 8);
    const void* end = memchr(name, 0, kPackEntryPathSize);
    if (!end) return kPackBadEntryName;
    if (entrySize > data.size() - position) return kPackBadTable;
    PackEntry entry;
    entry.relativePath.assign(name, static_cast<const char*>(end) - name);
    entry.data = data.data() + position;
    entry.size = size_t(entrySize);
    entry.safePath = IsSafePackPath(entry.relativePath);
    entries.push_back(std::move(entry));
    position += entrySize;
  }
  out.entries = std::move(entries);
  return kPackOk;
}

}  // namespace

bool PackBuffer::Allocate(size_t size) {
  Release();
  m_bytes.reset(new (std::nothrow) uint8_t[size + 1]);  // + 1: room for a closing zero
  if (!m_bytes) return false;
  m_size = size;
  return true;
}

void PackBuffer::Release() {
  m_bytes.reset();
  m_size = 0;
}

const char* PackResultName(PackResult result) {
  switch (result) {
    case kPackOk: return "ok";
    case kPackTooShort: return "body shorter than the pack header";
    case kPackBadSizeField: return "bad unpacked size field";
    case kPackTooLarge: return "unpacked size beyond the limit";
    case kPackOutOfMemory: return "out of memory";
    case kPackUncompressFailed: return "uncompress failed";
    case kPackBadTable: return "entry table runs past the unpacked data";
    case kPackBadEntryName: return "entry path without terminating zero";
  }
  return "unknown";
}

bool ReadPackSizeField(const uint8_t* field, uint64_t* size, bool* tooLarge) {
  *size = 0;
  *tooLarge = false;
  size_t i = 0;
  while (i < kPackSizeFieldSize && (field[i] == ' ' || field[i] == '\t')) ++i;
  if (i == kPackSizeFieldSize || field[i] < '0' || field[i] > '9') return false;
  uint64_t value = 0;
  for (; i < kPackSizeFieldSize && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + uint64_t(field[i] - '0');
    if (value > kMaxPackUnpackedSize) *tooLarge = true;
    if (value > (uint64_t(1) << 60)) break;  // far beyond the limit; stop before overflow
  }
  *size = value;
  return !*tooLarge;
}

bool IsSafePackPath(const std::string& relativePath) {
  if (relativePath.empty()) return false;
  if (relativePath[0] == '\\' || relativePath[0] == '/') return false;
  if (relativePath.size() >= 2 && relativePath[1] == ':') return false;
  size_t start = 0;
  while (start <= relativePath.size()) {
    size_t end = relativePath.find_first_of("\\/", start);
    if (end == std::string::npos) end = relativePath.size();
    if (relativePath.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

PackResult DecodePackedFile(const uint8_t* body, size_t size, PackContents& out) {
  out.unpackedSize = 0;
  out.buffer.Release();
  out.entries.clear();
  if (!body || size < kPackHeaderSize) return kPackTooShort;
  uint64_t unpackedSize = 0;
  bool tooLarge = false;
  bool sizeRead = ReadPackSizeField(body + kPackPropertiesSize, &unpackedSize, &tooLarge);
  out.unpackedSize = unpackedSize;
  if (!sizeRead) return tooLarge ? kPackTooLarge : kPackBadSizeField;
  if (unpackedSize < 4) return kPackBadSizeField;

  if (!out.buffer.Allocate(size_t(unpackedSize))) return kPackOutOfMemory;
  PackResult result = Uncompress(body, body + kPackHeaderSize, size - kPackHeaderSize, out.buffer);
  if (result == kPackOk) result = ReadTable(out);
  if (result != kPackOk) out.buffer.Release();
  return result;
}

}  // namespace vmr
