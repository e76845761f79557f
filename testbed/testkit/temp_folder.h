// A fresh folder below the system's temporary folder for one test (or one test
// program), removed with everything in it when the owner goes. Portable.
#pragma once
#include <filesystem>
#include <string>

namespace testbed {

class TempFolder {
 public:
  // The folder's name is `prefix` followed by a unique suffix. Process ids repeat
  // under Wine, so the suffix is random, not the process id. Throws
  // std::runtime_error when no folder can be made (a test then fails, it does not
  // write elsewhere).
  explicit TempFolder(const std::string& prefix = "zw-test-");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, in the system's form.
  const std::string& Path() const { return m_path; }

  // A path below the folder; `relative` may separate its parts with '\' or '/'.
  std::string File(const std::string& relative) const;
  std::filesystem::path Native(const std::string& relative) const { return File(relative); }

  // Whole files below the folder (see file_text.h); Write creates missing folders.
  bool Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::string m_path;
};

}  // namespace testbed
