// A scratch folder for one test, removed with its content at the end.
#pragma once
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace catalog_test {

class TempFolder {
 public:
  TempFolder() {
    std::random_device seed;
    m_path = std::filesystem::temp_directory_path() /
             ("zwcat-" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(m_path);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder as the engine names it (system separators).
  std::string Path() const { return m_path.string(); }

  // A file below the folder, named with backslashes as the catalogs do.
  std::filesystem::path Native(std::string relative) const {
    for (char& c : relative)
      if (c == '\\') c = '/';
    return m_path / std::filesystem::path(relative).make_preferred();
  }

  void Write(const std::string& relative, const std::string& content) const {
    std::filesystem::path file = Native(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }

  std::string Read(const std::string& relative) const {
    std::ifstream in(Native(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(Native(relative));
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace catalog_test
