// Packed resource files: one raw-LZMA container that holds one or more files with
// their relative paths below the data directory.
//
// Served body (all bytes of the download):
//   0   5   LZMA properties (lc/lp/pb byte, dictionary size u32 LE)
//   5   32  unpacked size U, decimal ASCII; leading blanks skipped, ends at the first non-digit
//   37  ..  raw LZMA1 stream, no header; decoding stops when U bytes are out
// Unpacked data (U bytes):
//   0   4   N, number of entries, u32 LE
//   4   N x 268 entries: 4 reserved, 4 size (u32 LE), 260 path (NUL-terminated, '\' or '/')
//   ..  the entries' data back to back, in entry order
//
// PackStreamDecoder takes the body in pieces as it arrives and hands the entries to a
// PackSink as they come out of the decoder; its memory is the decoder's dictionary, one
// output step and the entry table, never the body or the unpacked data.
// DecodePackedFile is the one-call form for tools and tests (it keeps the unpacked data).
//
// Portable, no system calls, no shared state: any thread may decode at any time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vmr {

constexpr size_t kPackPropertiesSize = 5;
constexpr size_t kPackSizeFieldSize = 32;
constexpr size_t kPackHeaderSize = kPackPropertiesSize + kPackSizeFieldSize;  // 37
constexpr size_t kPackEntrySize = 268;
constexpr size_t kPackEntryPathSize = 260;

// Largest unpacked size accepted (1 GiB). A larger size field is refused before any
// allocation.
constexpr uint64_t kMaxPackUnpackedSize = uint64_t(1) << 30;

// Largest LZMA dictionary a decoder allocates (64 MiB, what the publisher's highest
// level uses). The dictionary is the smaller of the properties' size and U; a pack
// that needs more is refused before decoding (kPackDictionaryTooLarge).
constexpr uint32_t kMaxPackDictionarySize = uint32_t(64) << 20;

// Bytes the streaming decoder produces per step (its output buffer).
constexpr size_t kPackOutputStep = 64 * 1024;

// Result codes of DecodePackedFile.
enum PackResult {
  kPackOk = 0,
  kPackTooShort,         // body shorter than the 37-byte header
  kPackBadSizeField,     // size field holds no number, or a size too small for N
  kPackTooLarge,         // size field beyond kMaxPackUnpackedSize
  kPackOutOfMemory,      // output or decoder memory could not be allocated
  kPackUncompressFailed, // bad properties, corrupt stream, or stream shorter than U
  kPackBadTable,         // entry table or entry sizes run past the unpacked data
  kPackBadEntryName,     // an entry path has no terminating zero within 260 bytes
  kPackDictionaryTooLarge,  // the dictionary needed is over kMaxPackDictionarySize
  kPackSizeMismatch,     // the entries' data is not the size the caller expects
  kPackSinkFailed,       // the sink refused an entry or its bytes
  kPackEntryCount,       // not exactly one entry where PackLimits::requestedEntry is set
  kPackWrongEntry,       // the one entry is not PackLimits::requestedEntry
};

// Short English name of a result code, for logs and test messages.
const char* PackResultName(PackResult result);

// One contained file. `data` points into PackContents::buffer.
struct PackEntry {
  std::string relativePath;  // as stored, without the terminating zero
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool safePath = false;     // IsSafePackPath(relativePath)
};

// Memory of the unpacked data of DecodePackedFile: it grows with what the decoder
// really produces, so a size field that the stream does not fill costs nothing.
class PackBuffer {
 public:
  void Append(const uint8_t* data, size_t size) { m_bytes.insert(m_bytes.end(), data, data + size); }
  void Release() { std::vector<uint8_t>().swap(m_bytes); }
  uint8_t* data() { return m_bytes.data(); }
  const uint8_t* data() const { return m_bytes.data(); }
  size_t size() const { return m_bytes.size(); }

 private:
  std::vector<uint8_t> m_bytes;
};

// The decoded pack. Owns the unpacked bytes that the entries point into; move it,
// do not copy it.
struct PackContents {
  PackContents() = default;
  PackContents(PackContents&&) = default;
  PackContents& operator=(PackContents&&) = default;
  PackContents(const PackContents&) = delete;
  PackContents& operator=(const PackContents&) = delete;

  uint64_t unpackedSize = 0;  // U from the size field (set once the header is read)
  PackBuffer buffer;
  std::vector<PackEntry> entries;
};

// Receives what PackStreamDecoder produces, in order: every unpacked byte (entry table
// included) through OnUnpackedBytes, then per entry Begin, its data in pieces, End.
// Entries whose size is 0 get Begin and End only. A false return fails the pack with
// kPackSinkFailed; nothing more is delivered after it.
class PackSink {
 public:
  virtual ~PackSink() = default;
  virtual void OnUnpackedBytes(const uint8_t* data, size_t size) {
    (void)data;
    (void)size;
  }
  // `entry.data` is null; `entry.size` is the size its data will have.
  virtual bool OnEntryBegin(const PackEntry& entry) = 0;
  virtual bool OnEntryData(const uint8_t* data, size_t size) = 0;
  virtual bool OnEntryEnd() = 0;
};

// Caps of one decoding beyond the fixed ones (kMaxPackUnpackedSize, kMaxPackDictionarySize).
struct PackLimits {
  bool checkDataSize = false;  // the entries' data must add up to `dataSize` bytes
  uint64_t dataSize = 0;
  // A caller may allow less dictionary memory than kMaxPackDictionarySize (never more).
  uint32_t maxDictionarySize = kMaxPackDictionarySize;
  // Not empty: the pack is the one file of that relative path, so it must hold exactly
  // one entry (refused as soon as the count is read, before any entry is handed out)
  // naming it (SamePackPath).
  std::string requestedEntry;
};

// Decodes one served body fed in pieces. Feed until the body ends, then Finish. The
// first result other than kPackOk is final: later calls return it again and deliver
// nothing. Not thread-safe; one body per object.
class PackStreamDecoder {
 public:
  explicit PackStreamDecoder(PackSink& sink, const PackLimits& limits = PackLimits());
  ~PackStreamDecoder();
  PackStreamDecoder(const PackStreamDecoder&) = delete;
  PackStreamDecoder& operator=(const PackStreamDecoder&) = delete;

  PackResult Feed(const uint8_t* data, size_t size);
  // The body has ended: kPackOk only when the header, U unpacked bytes and every
  // entry have come.
  PackResult Finish();
  // U from the size field (0 until read; also set when it was too large).
  uint64_t UnpackedSize() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// Decodes a whole served body (through PackStreamDecoder). On kPackOk `out` holds
// every entry in table order; on any other result `out.entries` is empty (unpackedSize
// is set once the size field was read, also when it is too large, for the "malloc size
// %d space failed!" text). Entry paths are not judged here beyond `safePath`: the caller
// refuses unsafe ones at their turn in the table, so that earlier entries are stored.
PackResult DecodePackedFile(const uint8_t* body, size_t size, PackContents& out);

// Reads the size field as the format says (blanks, then digits). Returns false when
// no digit is found or the number exceeds kMaxPackUnpackedSize (then *tooLarge is set
// and *size holds the number read, for the error text).
bool ReadPackSizeField(const uint8_t* field, uint64_t* size, bool* tooLarge);

// True when `relativePath` names a file below the folder it is joined to, under one
// spelling only: not empty, not starting with '\' or '/' (root or "\\share"), no drive
// ("X:"), no empty component (a doubled or trailing separator) and no component of
// dots and blanks alone (".", "..", "...", ". "), which Windows would drop or apply.
bool IsSafePackPath(const std::string& relativePath);

// True when two relative paths name the same file as Windows opens them: letter case
// (ASCII; code page 936 trail bytes kept) and '\' against '/' ignored.
bool SamePackPath(const std::string& a, const std::string& b);

// The relative path of `localPath` below `dataDir` (letter case ignored; the separators
// that join them, one or more, of either kind) into *entry: the one entry a pack requested at `localPath` may
// hold. False when it does not lie below the folder, or that path is no safe pack path.
bool PackEntryOfRequest(const std::string& localPath, const std::string& dataDir, std::string* entry);

}  // namespace vmr
