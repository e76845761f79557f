// Where the bytes of one response body go as they arrive: straight into a temporary
// file beside the target (a plain file), or through the streaming pack decoder into
// the entries' own temporary files (a packed file). Nothing holds a whole body.
// Nothing is put in place before Commit: a pack's entries wait in their temporary
// files until the whole body is judged. A sink that is destroyed before Commit leaves
// no file behind it.
//
// A delta body is applied to the file it replaces as it arrives (DeltaBodySink).
//
// BodyObserver is the seam for checking a body's content: it sees every served byte
// and, for a packed body, every unpacked byte, each in order, before they are stored.
//
// Blocking file I/O on the transfer's thread; one sink per body; no shared state.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "common/win_handle.h"
#include "download/catalog/pack_file.h"
#include "download/config/protected_files.h"
#include "download/manifest/sha256.h"
#include "download/transfer/block_pipeline.h"
#include "download/transfer/delta_decoder.h"
#include "download/transfer/file_store.h"

namespace vmr {

class BodyObserver {
 public:
  virtual ~BodyObserver() = default;
  virtual void OnServedBytes(const uint8_t* data, size_t size) = 0;
  virtual void OnUnpackedBytes(const uint8_t* data, size_t size) = 0;
};

class BodySink {
 public:
  static constexpr size_t kErrorTextSize = 256;

  explicit BodySink(BodyObserver* observer) : m_observer(observer) {}
  virtual ~BodySink() = default;
  BodySink(const BodySink&) = delete;
  BodySink& operator=(const BodySink&) = delete;

  // Served bytes, in order. False: storing failed (ErrorText says why; pivotal lines
  // about a file that cannot be created are written).
  bool Write(const uint8_t* data, size_t size) {
    if (m_observer != nullptr) m_observer->OnServedBytes(data, size);
    return Store(data, size);
  }
  // Every byte has come and the served size is checked: finish the body (a pack's
  // decoding) without putting anything in place.
  virtual bool Finish() { return true; }
  // After Finish, once the body is judged: put it in place.
  virtual bool Commit() = 0;
  // A sink that does not store the served bytes themselves also keeps them in the part
  // kept for a resume (at `partPath`, for the file `target`): `continuing` takes its
  // `expectedBytes` again first, else it is emptied. The copy goes when the body is put
  // in place; a body not committed leaves it for a later attempt. False: not kept.
  virtual bool KeepServed(const std::string&, const std::string&, bool, uint64_t) { return false; }
  // Served bytes of an earlier attempt, kept in `file` (read from its start): the
  // observer sees them, and a pack's decoder, as if they came now; the file then
  // stands at their end. False: the file could not be read or the bytes were refused.
  bool Replay(TemporaryFile& file, uint64_t bytes);

  const char* ErrorText() const { return m_errorText; }
  // The failure was unpacked data of another size than the catalog names.
  bool SizeMismatch() const { return m_bSizeMismatch; }
  // The failure was the served bytes (a pack that does not decode or holds what it
  // must not), not storing them.
  bool ContentRejected() const { return m_bContentRejected; }
  // The failure was a full disk: the bytes had no room.
  bool DiskFull() const { return m_bDiskFull; }

 protected:
  virtual bool Store(const uint8_t* data, size_t size) = 0;
  virtual bool Replayed(const uint8_t*, size_t) { return true; }
  void Unpacked(const uint8_t* data, size_t size) {
    if (m_observer != nullptr) m_observer->OnUnpackedBytes(data, size);
  }
  bool Fail(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  // A file that could not be created or replaced: pivotal lines and the error text.
  bool FailCreate(DWORD systemError, const std::string& path);
  // Bytes that could not be written or flushed (`systemError` says why).
  bool FailWrite(DWORD systemError);

  char m_errorText[kErrorTextSize] = "";
  bool m_bSizeMismatch = false;
  bool m_bContentRejected = false;
  bool m_bDiskFull = false;

 private:
  BodyObserver* m_observer;
};

// A plain file: the body is the file.
class FileBodySink : public BodySink {
 public:
  FileBodySink(BodyObserver* observer, std::string path);
  ~FileBodySink() override;
  bool Open();
  // Opens the part kept for a resume (download/transfer/kept_part.h) as the file:
  // `continuing` replays its `expectedBytes` and writes on behind them, else it is
  // emptied. A body not committed leaves the part for a later attempt.
  bool OpenKept(const std::string& partPath, bool continuing, uint64_t expectedBytes);
  bool Commit() override;

 private:
  bool Store(const uint8_t* data, size_t size) override;

  std::string m_path;
  TemporaryFile m_file;
  bool m_bKeep = false;
};

// A body that goes through a decoder as it comes (a pack, a delta): the served bytes
// themselves are not the file, so KeepServed keeps a copy of them for a resume, and a
// continued part is decoded again first. The copy goes when the result is put in
// place (DropServedCopy); a body not committed leaves it for a later attempt.
class DecodingBodySink : public BodySink {
 public:
  using BodySink::BodySink;
  ~DecodingBodySink() override;
  bool KeepServed(const std::string& target, const std::string& partPath, bool continuing,
                  uint64_t expectedBytes) override;

 protected:
  // The body's next served bytes, to the decoder. False stops the body.
  virtual bool Decode(const uint8_t* data, size_t size) = 0;
  void DropServedCopy();

 private:
  bool Store(const uint8_t* data, size_t size) override;
  bool Replayed(const uint8_t* data, size_t size) override { return Decode(data, size); }

  std::unique_ptr<TemporaryFile> m_servedCopy;  // the kept part, when the body is kept
};

// Where a pack's entries land, and which files they must leave alone.
struct PackPlacement {
  std::string dataDir;
  DataFolderKind folder = DataFolderKind::kOwnFolder;
  UpdatePhase phase = UpdatePhase::kCatalogs;
};

// A packed file: every entry is written below `dataDir` as it comes out, into a
// temporary file that Commit renames into place; the body itself is never stored.
// With PackLimits::requestedEntry set, a pack of any other count or entry is refused
// before any file is made.
// A pack that fails, or is not committed, leaves none of its entries in place. An
// entry that would overwrite a protected file (download/config/protected_files.h)
// fails the pack.
class PackBodySink : public DecodingBodySink, private PackSink {
 public:
  PackBodySink(BodyObserver* observer, PackPlacement placement, const PackLimits& limits);
  bool Finish() override;
  bool Commit() override;

 private:
  bool Decode(const uint8_t* data, size_t size) override { return Judge(m_decoder.Feed(data, size)); }
  bool Judge(PackResult result);
  void OnUnpackedBytes(const uint8_t* data, size_t size) override { Unpacked(data, size); }
  bool OnEntryBegin(const PackEntry& entry) override;
  bool OnEntryData(const uint8_t* data, size_t size) override;
  bool OnEntryEnd() override;

  PackPlacement m_placement;
  PackStreamDecoder m_decoder;
  std::string m_requestedEntry;
  std::string m_entryPath;
  std::unique_ptr<TemporaryFile> m_entryFile;
  std::vector<std::unique_ptr<TemporaryFile>> m_finishedEntries;  // in table order
};

// What a delta body must rebuild.
struct DeltaTarget {
  std::string path;         // the file the result replaces, and the older content it is made from
  uint64_t resultSize = 0;
  Sha256Digest resultDigest{};
};

// The file a delta's result replaces, as the decoder's older content: one window of it
// mapped for reading at a time (the system's file cache serves it; nothing is copied),
// so what it holds does not grow with the file. A small file is read whole instead: a
// mapping costs more calls than reading it.
class MappedReference : public DeltaReferenceSource {
 public:
  // False with the system's error when the file cannot be opened or mapped.
  bool Open(const std::string& path, DWORD* systemError);
  // Lets the file go (before the result is put in its place).
  void Close();
  uint64_t Size() const override { return m_size; }
  const uint8_t* View(uint64_t offset, size_t length) override;

 private:
  common::ScopedHandle m_mapping;
  common::ScopedFileView m_view;
  std::unique_ptr<uint8_t[]> m_bytes;  // a small file, read whole
  uint64_t m_size = 0;
};

// A delta body (download/transfer/delta_decoder.h): Open maps the file now at the
// target as the reference, before anything replaces it; the rebuilt content goes into a
// temporary file beside it, which Commit flushes and renames over the target once
// Finish has found it whole, its size and SHA-256 the expected ones.
// The result is hashed and written on threads of their own while the next bytes decode.
// Memory: one window of the reference and one segment's zstd window
// (download/manifest/delta_format.h), whatever the file's size, and two blocks of the
// result.
class DeltaBodySink : public DecodingBodySink, private DeltaOutput {
 public:
  DeltaBodySink(BodyObserver* observer, DeltaTarget target);
  bool Open();
  bool Finish() override;
  bool Commit() override;

 private:
  bool Decode(const uint8_t* data, size_t size) override { return Judge(m_decoder.Feed(data, size)); }
  bool Judge(DeltaResult result);
  bool OnResultBytes(const uint8_t* data, size_t size) override;
  // On the pipeline's threads, both on the same block at once.
  bool HashResult(const uint8_t* data, size_t size);
  bool WriteResult(const uint8_t* data, size_t size);
  bool FailStoring();

  DeltaTarget m_target;
  MappedReference m_reference;
  DeltaDecoder m_decoder;
  Sha256 m_resultHash;
  TemporaryFile m_result;
  DWORD m_writeError = 0;
  BlockPipeline m_pipeline;  // last: it goes first, before what its thread uses
};

}  // namespace vmr
