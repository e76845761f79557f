// Fuzz target: catalog text and catalog records. Writing a parsed catalog and reading it
// back must give the same sections (except the unnamed section, whose "[]" header reads
// back as a line by design).
#include "download/catalog/catalog_record.h"
#include "download/catalog/section_list_file.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vmr::SectionMap sections;
  vmr::ParseSectionText(reinterpret_cast<const char*>(data), size, sections);
  for (const auto& section : sections) {
    if (section.second.empty()) abort();
    for (const std::string& line : section.second) {
      if (line.empty() || line.front() == ' ' || line.back() == ' ') abort();
      if (line.find_first_of("\r\n") != std::string::npos) abort();
      vmr::CatalogRecord record(line);
      if (strlen(record.m_firstName.text) >= vmr::kCatalogNameSlot) abort();
      if (record.m_nNameCount >= 0 && record.m_furtherNames.size() > size_t(record.m_nNameCount))
        abort();
    }
  }
  if (sections.count("")) return 0;
  std::string written = vmr::FormatSectionText(sections);
  vmr::SectionMap reread;
  vmr::ParseSectionText(written.data(), written.size(), reread);
  if (reread != sections) abort();
  return 0;
}
