/*
 * Moves whole files between disk and byte strings through binary streams, so no line ending is
 * translated, and leaves folders to folder_ops.
 */
#include "testbed/testkit/file_text.h"

#include <fstream>
#include <sstream>

#include "testbed/testkit/folder_ops.h"

namespace testbed {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  return bytes.str();
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  folder_ops::CreateParentFolders(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a failure that appears only here still makes the result false.
  out.close();
  return static_cast<bool>(out);
}

bool PathExists(const std::string& path) { return folder_ops::Exists(path); }

}  // namespace testbed
