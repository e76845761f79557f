// The engine's catalog file names and its process-wide server catalog.
// Names are relative to the data directory, in one of two variants (.txt or .cfg)
// chosen by the server's version file. Process-wide: written by the manager's Open
// (main thread) and by the entry-game thread before transfers are queued; read
// anywhere after that.
#pragma once
#include "download/catalog/section_list_file.h"

#include <cstddef>

namespace vmr {

enum CatalogId {
  kServerCatalog,     // fetched; looked up for versions
  kClientCatalog,     // what is on disk; updated and saved
  kEntryList,         // section Default: the files of the update
  kMapResources,      // the rest are part of the folder layout only
  kNextMap,
  kNpcResources,
  kEmitterResources,
  kUiResources,
  kUiSets,
  kUiSetResources,
  kLoginResources,
  kCatalogCount
};

constexpr size_t kCatalogNameSize = 128;

// The current names (initially the .txt variant).
extern char g_szCatalogNames[kCatalogCount][kCatalogNameSize];

// Fills all eleven names with the .cfg variant when `cfg`, else the .txt variant.
void SelectCatalogNames(bool cfg);

inline const char* CatalogName(CatalogId id) { return g_szCatalogNames[id]; }

// The constant name of one variant, whatever is selected (for tools and tests).
const char* CatalogNameVariant(CatalogId id, bool cfg);

// Fallback for the server catalog, read relative to the current directory.
extern const char kFirstCatalogName[];  // "DownloadCfg\SrvFirst.txt"

// The server catalog; survives manager re-creation, so it loads once per process.
extern SectionListFile g_serverCatalog;

}  // namespace vmr
