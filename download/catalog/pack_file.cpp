/*
 * Unpacks a pack body as it arrives and hands its entries to a sink. PackStreamDecoder gathers the
 * header, sets up a raw LZMA1 decoder from it, and passes each block of output to UnpackedReader,
 * which cuts it into the entry count, the entry table and the entries' data. Feed may be called
 * with pieces of any size and Finish must follow the last one; the first failure is kept and
 * returned by later calls. DecodePackedFile runs the same path over a whole body in memory, and
 * the path helpers decide which entry names are accepted and which match a request.
 */
#include "download/catalog/pack_file.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "download/manifest/manifest.h"

namespace vmr {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  // Assembled byte by byte, lowest first, so the result depends neither on the host's byte order
  // nor on alignment. The casts keep the top byte from being shifted into the sign bit of an int.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Owns the options block that lzma_properties_decode allocates.
struct LzmaFilterOptions {
  // The second element is the terminator liblzma expects at the end of a filter chain.
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  // Plain free matches because the properties are decoded with a null allocator, which makes
  // liblzma use malloc. Before that the pointer is null and free does nothing.
  ~LzmaFilterOptions() { free(filters[0].options); }
};

struct LzmaStream {
  lzma_stream stream = LZMA_STREAM_INIT;
  // lzma_end accepts a stream that was only initialised, so a header that fails early needs no
  // special case.
  ~LzmaStream() { lzma_end(&stream); }
};

// Hands out what the decoder produced: the count, the table, then the entries' data.
class UnpackedReader {
 public:
  UnpackedReader(PackSink& sink, const PackLimits& limits) : m_sink(sink), m_limits(limits) {}

  void SetUnpackedSize(uint64_t size) { m_unpackedSize = size; }

  // One block can hold the end of the count, the whole table and some data, so the loop goes on
  // until the block is used up. Each step reports what it took and may change the phase for the
  // next round.
  PackResult Consume(const uint8_t* data, size_t size) {
    m_sink.OnUnpackedBytes(data, size);
    while (size > 0) {
      size_t used = 0;
      PackResult result = kPackOk;
      switch (m_phase) {
        case Phase::kCount: result = TakeCount(data, size, &used); break;
        case Phase::kTable: result = TakeRecord(data, size, &used); break;
        case Phase::kData: result = TakeData(data, size, &used); break;
        case Phase::kRest: return kPackOk;  // bytes past the last entry are not read
      }
      if (result != kPackOk) return result;
      data += used;
      size -= used;
    }
    return kPackOk;
  }

 private:
  enum class Phase { kCount, kTable, kData, kRest };

  size_t Gather(const uint8_t* data, size_t size, size_t want) {
    // A count or record may be split between blocks. If 3 bytes of the count came last time, 1 is
    // taken now and the rest of the block is left for the table. The caller resets m_partFill once
    // the part is complete.
    size_t take = std::min(size, want - m_partFill);
    memcpy(m_part + m_partFill, data, take);
    m_partFill += take;
    return take;
  }

  PackResult TakeCount(const uint8_t* data, size_t size, size_t* used) {
    *used = Gather(data, size, 4);
    if (m_partFill < 4) return kPackOk;
    m_partFill = 0;
    m_count = ReadU32(m_part);
    // One file asked for: any other count is refused before any entry is handed out.
    if (!m_limits.requestedEntry.empty() && m_count != 1) return kPackEntryCount;
    // The count is held in 64 bits, so even the largest 32-bit count cannot wrap this product.
    m_dataStart = 4 + m_count * kPackEntrySize;
    // Bounds the number of entries by the unpacked size before any is stored, and keeps the
    // subtraction in TakeRecord from going below zero.
    if (m_dataStart > m_unpackedSize) return kPackBadTable;
    if (m_limits.checkDataSize && m_unpackedSize != m_dataStart + m_limits.dataSize)
      return kPackSizeMismatch;
    m_phase = Phase::kTable;
    // Without entries no record will arrive to start the data phase, so it is started here.
    return m_count == 0 ? StartData() : kPackOk;
  }

  PackResult TakeRecord(const uint8_t* data, size_t size, size_t* used) {
    *used = Gather(data, size, kPackEntrySize);
    if (m_partFill < kPackEntrySize) return kPackOk;
    m_partFill = 0;
    // The size is at offset 4 of the record and the path at offset 8; the first four bytes are not
    // used.
    uint64_t entrySize = ReadU32(m_part + 4);
    const char* name = reinterpret_cast<const char*>(m_part + 8);
    // The path must end within its own field; otherwise reading it as a string would run past the
    // record.
    const void* end = memchr(name, 0, kPackEntryPathSize);
    if (!end) return kPackBadEntryName;
    // Keeps m_dataStart + m_dataTotal within the unpacked size. With two entries the data starts
    // at 540; if 600 bytes are unpacked and the first entry takes 50, then 10 are left and a
    // second size of 20 is refused.
    if (entrySize > m_unpackedSize - m_dataStart - m_dataTotal) return kPackBadTable;
    m_dataTotal += entrySize;
    PackEntry entry;
    entry.relativePath.assign(name, static_cast<const char*>(end) - name);
    entry.size = size_t(entrySize);
    entry.safePath = IsSafePackPath(entry.relativePath);
    // An unsafe name is the sink's to refuse, with its own lines.
    if (entry.safePath && !m_limits.requestedEntry.empty() &&
        !SamePackPath(entry.relativePath, m_limits.requestedEntry))
      return kPackWrongEntry;
    m_entries.push_back(std::move(entry));
    return m_entries.size() == m_count ? StartData() : kPackOk;
  }

  // Reached once the whole table has been checked, so a bad table is refused before the sink sees
  // its first entry.
  PackResult StartData() {
    if (m_limits.checkDataSize && m_dataTotal != m_limits.dataSize) return kPackSizeMismatch;
    m_phase = Phase::kData;
    m_current = 0;
    return BeginEntries();
  }

  // Begins the current entry, and ends at once those that hold no data.
  PackResult BeginEntries() {
    // An entry of size 0 gets its begin and end calls here, with no data call between. Sizes 0, 0
    // and 5 give two complete entries and leave the third open with m_left at 5. This also
    // finishes empty entries at the end of the pack, for which no more bytes would come.
    while (m_current < m_entries.size()) {
      if (!m_sink.OnEntryBegin(m_entries[m_current])) return kPackSinkFailed;
      m_left = m_entries[m_current].size;
      if (m_left > 0) return kPackOk;
      if (!m_sink.OnEntryEnd()) return kPackSinkFailed;
      ReleasePath(m_current++);
    }
    m_phase = Phase::kRest;
    return kPackOk;
  }

  PackResult TakeData(const uint8_t* data, size_t size, size_t* used) {
    // Never takes more than the current entry still needs. With entries of 3 and 4 bytes and a
    // block of 5, the first gets 3 and is ended, the second is begun, and Consume comes back with
    // the other 2.
    size_t take = size_t(std::min<uint64_t>(size, m_left));
    if (!m_sink.OnEntryData(data, take)) return kPackSinkFailed;
    *used = take;
    m_left -= take;
    if (m_left > 0) return kPackOk;
    if (!m_sink.OnEntryEnd()) return kPackSinkFailed;
    ReleasePath(m_current++);
    return BeginEntries();
  }

  // Swapping with an empty string gives up the path's memory, which clear() need not do. The
  // element itself stays, so indexes into m_entries remain valid.
  void ReleasePath(size_t index) { std::string().swap(m_entries[index].relativePath); }

  PackSink& m_sink;
  PackLimits m_limits;
  Phase m_phase = Phase::kCount;
  uint64_t m_unpackedSize = 0;
  uint8_t m_part[kPackEntrySize] = {};  // a count or a table record being gathered
  size_t m_partFill = 0;
  uint64_t m_count = 0;
  uint64_t m_dataStart = 0;  // 4 + N x 268
  uint64_t m_dataTotal = 0;  // the entries' sizes read so far
  std::vector<PackEntry> m_entries;
  size_t m_current = 0;  // entry whose data comes next
  uint64_t m_left = 0;   // bytes of it still to come
};

// Collects the unpacked data and the entries for DecodePackedFile.
class CollectingSink : public PackSink {
 public:
  explicit CollectingSink(PackContents& out) : m_out(out) {}
  // The buffer receives the whole unpacked output, count and table included, which is why
  // OnEntryData has nothing to store. The entries' data pointers are set after decoding, when the
  // buffer no longer grows.
  void OnUnpackedBytes(const uint8_t* data, size_t size) override { m_out.buffer.Append(data, size); }
  bool OnEntryBegin(const PackEntry& entry) override {
    m_out.entries.push_back(entry);
    return true;
  }
  bool OnEntryData(const uint8_t*, size_t) override { return true; }
  bool OnEntryEnd() override { return true; }

 private:
  PackContents& m_out;
};

}  // namespace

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
    case kPackDictionaryTooLarge: return "dictionary beyond the limit";
    case kPackSizeMismatch: return "unpacked data not the expected size";
    case kPackSinkFailed: return "an entry could not be stored";
    case kPackEntryCount: return "not exactly one entry";
    case kPackWrongEntry: return "the entry is not the requested file";
  }
  return "unknown";
}

// Reads decimal text that ends at the first non-digit or at the end of the field. A false result
// has two meanings: with tooLarge set the number is over the limit, without it there is no number.
bool ReadPackSizeField(const uint8_t* field, uint64_t* size, bool* tooLarge) {
  *size = 0;
  *tooLarge = false;
  size_t i = 0;
  while (i < kPackSizeFieldSize && (field[i] == ' ' || field[i] == '\t')) ++i;
  if (i == kPackSizeFieldSize || field[i] < '0' || field[i] > '9') return false;
  uint64_t value = 0;
  for (; i < kPackSizeFieldSize && field[i] >= '0' && field[i] <= '9'; ++i) {
    // The value is at most 2^60 here, so the result is at most about 1.15e19 and still fits in 64
    // bits.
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
  for (;;) {
    size_t end = relativePath.find_first_of("\\/", start);
    if (end == std::string::npos) end = relativePath.size();
    if (end == start) return false;  // "a\\b" or "a\\": Windows drops the empty name
    // Refuses a component made up of dots and spaces alone. In "a\..\b" the search from index 2
    // stops at the separator at index 4, which is the component's end; in "a\..b" it finds the b
    // before the end, so that name is allowed.
    if (relativePath.find_first_not_of(". ", start) >= end) return false;  // ".", "..", ". "
    if (end == relativePath.size()) return true;
    start = end + 1;
  }
}

// Letter case and the kind of separator are ignored, so "Sub/a.txt" matches "sub\A.TXT".
bool SamePackPath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  std::string left = FoldPathCase(a), right = FoldPathCase(b);
  std::replace(left.begin(), left.end(), '/', '\\');
  std::replace(right.begin(), right.end(), '/', '\\');
  return left == right;
}

bool PackEntryOfRequest(const std::string& localPath, const std::string& dataDir, std::string* entry) {
  entry->clear();
  std::string folder = dataDir;
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (folder.empty() || localPath.size() <= folder.size() + 1) return false;
  // The folder is compared without regard to case: with data folder "C:\data\", the path
  // "C:\DATA\sub\a.txt" yields "sub\a.txt".
  if (FoldPathCase(localPath.substr(0, folder.size())) != FoldPathCase(folder)) return false;
  // The join is the requester's: "C:\" + "\" + "a.txt" names C:\a.txt.
  const size_t start = localPath.find_first_not_of("\\/", folder.size());
  // A separator must follow the folder, or "C:\database\a.txt" would count as lying in "C:\data".
  if (start == folder.size() || start == std::string::npos) return false;
  std::string rest = localPath.substr(start);
  if (!IsSafePackPath(rest)) return false;
  entry->swap(rest);
  return true;
}

struct PackStreamDecoder::State {
  State(PackSink& sink, const PackLimits& limits)
      : reader(sink, limits), maxDictionary(limits.maxDictionarySize) {}

  PackResult Fail(PackResult failure) {
    result = failure;
    return failure;
  }

  PackResult ReadHeader() {
    uint64_t size = 0;
    bool tooLarge = false;
    bool sizeRead = ReadPackSizeField(header + kPackPropertiesSize, &size, &tooLarge);
    // Stored before the checks, so UnpackedSize() also reports a size that was refused.
    unpackedSize = size;
    if (!sizeRead) return tooLarge ? kPackTooLarge : kPackBadSizeField;
    // Even an empty pack holds its four-byte count.
    if (size < 4) return kPackBadSizeField;
    reader.SetUnpackedSize(size);
    if (lzma_properties_decode(&options.filters[0], nullptr, header, kPackPropertiesSize) != LZMA_OK)
      return kPackUncompressFailed;
    // The decoder never looks further back than what it has written, so a dictionary
    // larger than the output is wasted memory.
    auto* lzmaOptions = static_cast<lzma_options_lzma*>(options.filters[0].options);
    uint64_t dictionary = std::min<uint64_t>(lzmaOptions->dict_size, size);
    // The limit applies to the reduced dictionary: a large one declared for 1000 bytes of output
    // counts as 1000 here and is then raised to liblzma's minimum of 4096.
    if (dictionary > std::min(kMaxPackDictionarySize, maxDictionary)) return kPackDictionaryTooLarge;
    lzmaOptions->dict_size = uint32_t(std::max<uint64_t>(LZMA_DICT_SIZE_MIN, dictionary));
    lzma_ret ret = lzma_raw_decoder(&decoder.stream, options.filters);
    if (ret == LZMA_MEM_ERROR) return kPackOutOfMemory;
    if (ret != LZMA_OK) return kPackUncompressFailed;
    output.reset(new (std::nothrow) uint8_t[kPackOutputStep]);
    return output ? kPackOk : kPackOutOfMemory;
  }

  PackResult Decode(const uint8_t* data, size_t size) {
    lzma_stream& stream = decoder.stream;
    stream.next_in = data;
    stream.avail_in = size;
    while (produced < unpackedSize) {
      stream.next_out = output.get();
      // Capped at what is still missing, so produced cannot pass unpackedSize.
      stream.avail_out = size_t(std::min<uint64_t>(kPackOutputStep, unpackedSize - produced));
      lzma_ret ret = lzma_code(&stream, LZMA_RUN);
      size_t made = size_t(stream.next_out - output.get());
      if (ret == LZMA_MEM_ERROR) return kPackOutOfMemory;
      // LZMA_BUF_ERROR means that no progress was possible, which is normal when a piece of input
      // runs out; the checks below tell that case from a broken stream.
      if (ret != LZMA_OK && ret != LZMA_STREAM_END && ret != LZMA_BUF_ERROR) return kPackUncompressFailed;
      if (made > 0) {
        produced += made;
        PackResult consumed = reader.Consume(output.get(), made);
        if (consumed != kPackOk) return consumed;
      }
      // An end marker before U leaves the rest undefined: refused.
      if (ret == LZMA_STREAM_END && produced < unpackedSize) return kPackUncompressFailed;
      // Leaving only when the input is used up means no bytes of this piece are lost before the
      // next Feed, since the stream points into the caller's memory.
      if (made == 0 && stream.avail_in == 0) break;  // wants more input
      if (made == 0 && ret == LZMA_BUF_ERROR) return kPackUncompressFailed;
    }
    return kPackOk;  // once U bytes are out, the rest of the stream is not read
  }

  UnpackedReader reader;
  uint32_t maxDictionary;
  LzmaFilterOptions options;
  LzmaStream decoder;
  std::unique_ptr<uint8_t[]> output;
  uint8_t header[kPackHeaderSize] = {};
  size_t headerFill = 0;
  uint64_t unpackedSize = 0;
  uint64_t produced = 0;
  PackResult result = kPackOk;
};

PackStreamDecoder::PackStreamDecoder(PackSink& sink, const PackLimits& limits)
    : m_state(new State(sink, limits)) {}

PackStreamDecoder::~PackStreamDecoder() = default;

uint64_t PackStreamDecoder::UnpackedSize() const { return m_state->unpackedSize; }

// The header may itself arrive in pieces; until it is complete, Feed returns kPackOk and the sink
// is not called.
PackResult PackStreamDecoder::Feed(const uint8_t* data, size_t size) {
  State& state = *m_state;
  if (state.result != kPackOk) return state.result;
  try {
    if (state.headerFill < kPackHeaderSize) {
      size_t take = std::min(size, kPackHeaderSize - state.headerFill);
      if (take > 0) memcpy(state.header + state.headerFill, data, take);
      state.headerFill += take;
      data += take;
      size -= take;
      if (state.headerFill < kPackHeaderSize) return kPackOk;
      PackResult header = state.ReadHeader();
      if (header != kPackOk) return state.Fail(header);
    }
    if (size == 0 || state.produced == state.unpackedSize) return kPackOk;
    // Fail also stores kPackOk, so a successful Decode leaves the decoder open for more input.
    return state.Fail(state.Decode(data, size));
  } catch (const std::bad_alloc&) {
    // Covers allocations made while entries are stored or inside the sink; the failure is kept
    // like any other.
    return state.Fail(kPackOutOfMemory);
  }
}

PackResult PackStreamDecoder::Finish() {
  State& state = *m_state;
  if (state.result != kPackOk) return state.result;
  if (state.headerFill < kPackHeaderSize) return state.Fail(kPackTooShort);
  // Once all unpacked bytes are out, every entry has been ended too, because the table checks keep
  // the entries' data within that size.
  if (state.produced < state.unpackedSize) return state.Fail(kPackUncompressFailed);  // input short
  return kPackOk;
}

PackResult DecodePackedFile(const uint8_t* body, size_t size, PackContents& out) {
  out.unpackedSize = 0;
  out.buffer.Release();
  out.entries.clear();
  CollectingSink sink(out);
  PackStreamDecoder decoder(sink);
  // A null body skips Feed, and Finish then reports it as too short.
  PackResult result = body ? decoder.Feed(body, size) : kPackOk;
  if (result == kPackOk) result = decoder.Finish();
  out.unpackedSize = decoder.UnpackedSize();
  if (result != kPackOk) {
    out.buffer.Release();
    out.entries.clear();
    return result;
  }
  // The entries' data follows the table back to back.
  size_t position = 4 + out.entries.size() * kPackEntrySize;
  for (PackEntry& entry : out.entries) {
    // The pointers lead into out.buffer and last only as long as its contents stay in place. With
    // two entries the first starts at 540, and if it holds 10 bytes the second starts at 550.
    entry.data = out.buffer.data() + position;
    position += entry.size;
  }
  return kPackOk;
}

}  // namespace vmr
