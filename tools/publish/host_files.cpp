// What host_files.h does the same way on every system.
#include "tools/publish/host_files.h"

#include "common/replace_file.h"

#include <cstdio>
#include <memory>

namespace publish {

bool WriteFileBytes(const std::string& path, const uint8_t* data, size_t size) {
  // Unflushed: the version file, written last, makes a publication current.
  common::ReplaceOptions options;
  options.flush = false;
  common::ReplaceResult result = common::ReplaceFileContent(path, data, size, options);
  if (result == common::ReplaceResult::kNoFolder) {
    MakeParents(path);  // folders are made once, by the first file in them
    result = common::ReplaceFileContent(path, data, size, options);
  }
  return result == common::ReplaceResult::kReplaced;
}

namespace {

constexpr size_t kCopyPiece = size_t(1) << 20;

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Reads `source` in pieces into `digest`, handing each piece to `sink` (may be null).
template <typename Sink>
bool ReadHashing(FILE* source, uint64_t& size, vmr::Sha256Digest& digest, Sink sink) {
  std::vector<uint8_t> piece(kCopyPiece);
  vmr::Sha256 hash;
  size = 0;
  size_t count;
  while ((count = fread(piece.data(), 1, piece.size(), source)) > 0) {
    hash.Update(piece.data(), count);
    if (!sink(piece.data(), count)) return false;
    size += count;
  }
  if (ferror(source)) return false;
  digest = hash.Finish();
  return true;
}

}  // namespace

bool HashFile(const std::string& path, uint64_t& size, vmr::Sha256Digest& digest) {
  FilePtr file(fopen(path.c_str(), "rb"));
  return file && ReadHashing(file.get(), size, digest, [](const uint8_t*, size_t) { return true; });
}

bool CopyFileHashing(const std::string& source, const std::string& path, uint64_t& size,
                     vmr::Sha256Digest& digest) {
  FilePtr in(fopen(source.c_str(), "rb"));
  if (!in) return false;
  const std::string temporary = path + ".tmp";
  FilePtr out(fopen(temporary.c_str(), "wb"));
  if (!out) {
    MakeParents(path);
    out.reset(fopen(temporary.c_str(), "wb"));
  }
  if (!out) return false;
  FILE* target = out.get();
  bool copied = ReadHashing(in.get(), size, digest, [target](const uint8_t* data, size_t count) {
    return fwrite(data, 1, count, target) == count;
  });
  copied = fclose(out.release()) == 0 && copied;
  if (copied && RenameOver(temporary, path)) return true;
  RemoveFile(temporary);
  return false;
}

}  // namespace publish
