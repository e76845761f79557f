/*
 * Reads the server copy whole into memory, then hands the bytes to the replacing write, so a
 * failed read never touches the local copy.
 */
#include "download/manager/version_file.h"

#include <cstdio>
#include <string>

#include "common/replace_file.h"

namespace vmr {
namespace {

bool ReadWhole(const char* path, std::string& bytes) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  char buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, read);
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
  const bool ok = ferror(file) == 0;
  fclose(file);
  return ok;
}

}  // namespace

bool MakeVersionLocal(const char* serverVersionFile, const char* clientVersionFile) {
  std::string bytes;
  if (!ReadWhole(serverVersionFile, bytes)) return false;
  common::ReplaceOptions options;
  options.temporarySuffix = ".new";
  return common::ReplaceFileContent(clientVersionFile, bytes.data(), bytes.size(), options) ==
         common::ReplaceResult::kReplaced;
}

}  // namespace vmr
