/*
 * Keeps a test's files inside a randomly named folder: the constructor makes it, File turns
 * relative names into paths below it for Write, Read and Exists, and the destructor removes the
 * tree.
 */
#include "testbed/testkit/temp_folder.h"

#include <cstdio>
#include <random>
#include <stdexcept>

#include "testbed/testkit/file_text.h"
#include "testbed/testkit/folder_ops.h"

namespace testbed {

TempFolder::TempFolder(const std::string& prefix) {
  std::random_device seed;
  const std::string base = folder_ops::TemporaryBase();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(seed()));
    const std::string path = base + prefix + suffix;
    // A false result leads to another random suffix; m_path is set only once the folder was made.
    if (folder_ops::CreateFolder(path)) {
      m_path = path;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder below " + base);
}

TempFolder::~TempFolder() {
  if (!m_path.empty()) folder_ops::RemoveTree(m_path);
}

std::string TempFolder::File(const std::string& relative) const {
  std::string path = m_path + folder_ops::Separator() + relative;
  // The loop covers the whole path, so separators in m_path are made uniform too.
  for (char& c : path) {
    if (c == '\\' || c == '/') c = folder_ops::Separator();
  }
  return path;
}

bool TempFolder::Write(const std::string& relative, const std::string& bytes) const {
  return WriteWholeFile(File(relative), bytes);
}

std::string TempFolder::Read(const std::string& relative) const {
  return ReadWholeFile(File(relative));
}

bool TempFolder::Exists(const std::string& relative) const { return PathExists(File(relative)); }

}  // namespace testbed
