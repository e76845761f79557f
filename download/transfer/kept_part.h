// vmr::KeptPart: the partial body of one transfer kept on disk for a later attempt or
// run. The served bytes lie in a temporary file of ours beside the target whose name
// is fixed by the target's path (TemporaryPathWithId), so a later run finds it; the
// record of what they belong to (download/transfer/resume_rules.h) lies beside it
// (KeptRecordPath), written whole or not at all. The record is written before the
// first byte of a body and goes when the body is put in place or refused; a part
// whose record does not match the body now requested is removed, never continued.
//
// Blocking file I/O on the transfer's thread; one per transfer. The part file itself
// is opened by the body sink (without sharing), never here.
#pragma once
#include <cstdint>
#include <string>

#include "download/transfer/resume_rules.h"

namespace vmr {

class KeptPart {
 public:
  // For the body stored at `target` (a plain file, or the one entry of a pack) that
  // `wanted` describes (its servedSize 0 when no catalog names it).
  void Prepare(const std::string& target, const KeptPartRecord& wanted);
  bool Prepared() const { return !m_partPath.empty(); }

  // Bytes of a kept part that may be continued (the record matches, the part is
  // shorter than the body); 0: none, and what was kept for another body is removed.
  uint64_t ResumableBytes();
  // The same figure without removing anything: what ResumableBytes will find.
  uint64_t KeptBytes() const;
  // The record of the part being continued (after ResumableBytes), or being written.
  const KeptPartRecord& Record() const { return m_record; }

  // A whole body of `servedSize` bytes begins with these validators: the record of an
  // earlier part goes. True when the body may be kept: the caller then empties the part
  // and calls WriteRecord before its first byte. False: the body goes to a temporary
  // file of its own.
  bool Begin(uint64_t servedSize, const std::string& etag, const std::string& lastModified);
  bool WriteRecord();
  // Removes the part and its record (the part must not be open).
  void Discard();
  // The body was put in place: its record goes.
  void Finished();

  const std::string& Target() const { return m_target; }
  const std::string& PartPath() const { return m_partPath; }

 private:
  void RemoveRecord();
  // The kept record and the part's bytes when they may be continued; false otherwise.
  bool ReadContinuable(KeptPartRecord* kept, uint64_t* bytes) const;

  std::string m_target;
  std::string m_partPath;
  KeptPartRecord m_wanted;
  KeptPartRecord m_record;
};

}  // namespace vmr
