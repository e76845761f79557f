// What one data folder has learnt about trust, kept where no update can write it (see
// trust_store.h): whether a valid signed manifest was ever accepted for it, the highest
// version accepted per game, and which files were checked against which digest.
//
// Text form: plain ASCII, LF line ends:
//   zarn-trust 1
//   folder <data folder>               informative: what the record belongs to
//   signed 1                           a signed manifest was accepted here
//   game <name> <highest version>      one line per game
//   file <sha256> <relative path>      content checked against a signed manifest
// A path runs to the end of its line; paths are kept letter-case folded with
// backslashes (how Windows compares them). Portable C++17, no system calls.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>

#include "download/manifest/sha256.h"

namespace vmr {

constexpr char kTrustRecordTag[] = "zarn-trust 1";
constexpr size_t kMaxTrustRecordBytes = 256u << 20;

struct TrustRecord {
  bool signedBefore = false;
  std::map<std::string, int> highestVersion;  // game name (folded) -> version
  std::unordered_map<std::string, Sha256Digest> verifiedFiles;  // TrustPathKey -> digest

  // The highest accepted version of `game`; 0 when none.
  int HighestVersion(const std::string& game) const;
  // Raises the recorded version of `game` to `version` (never lowers it).
  void RaiseVersion(const std::string& game, int version);
  // True when `relativePath` was checked with exactly `digest`.
  bool Verified(const std::string& relativePath, const Sha256Digest& digest) const;
  void SetVerified(const std::string& relativePath, const Sha256Digest& digest);
  // False when there was no record to drop.
  bool Forget(const std::string& relativePath);
};

// How a relative path is kept: ASCII letters folded (code page 936 double-byte
// characters kept whole), '/' as '\', leading ".\" parts dropped.
std::string TrustPathKey(const std::string& relativePath);

// The text of `record`, naming `dataFolder` (a line break in it is left out).
std::string FormatTrustRecord(const TrustRecord& record, const std::string& dataFolder);

// Reads a record's text. False (and `record` cleared) for anything but the exact form:
// a record that cannot be read must not be taken for an empty one.
bool ParseTrustRecord(const char* data, size_t size, TrustRecord& record);

}  // namespace vmr
