// The engine's catalog file names. Names are relative to the data directory, in one
// of two variants (.txt or .cfg) chosen by the server's version file. Each manager
// run holds its selection (CatalogNames): chosen by Open (main thread) and by the
// entry-game thread before transfers are queued; read anywhere after that.
#pragma once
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

// The constant name of one variant, whatever is selected (for tools and tests).
const char* CatalogNameVariant(CatalogId id, bool cfg);

// The names of one run: the .txt variant until Select chooses.
class CatalogNames {
 public:
  // All eleven names become the .cfg variant when `cfg`, else the .txt variant.
  void Select(bool cfg) { m_bCfg = cfg; }
  bool IsCfg() const { return m_bCfg; }
  const char* Name(CatalogId id) const { return CatalogNameVariant(id, m_bCfg); }

 private:
  bool m_bCfg = false;
};

// Fallback for the server catalog, read relative to the current directory.
extern const char kFirstCatalogName[];  // "DownloadCfg\SrvFirst.txt"

}  // namespace vmr
