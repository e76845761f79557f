/*
 * Maps a catalog id and a variant flag to a constant relative path through two parallel tables,
 * which need no setup and are never written.
 */
#include "download/catalog/catalog_names.h"

#include "common/fixed_text.h"

namespace vmr {
namespace {

// Entries stand in CatalogId order, here and in kCfgNames, because the id is the index: id 2
// (kEntryList) gives EntryResourceCfg in both.
const char* const kTxtNames[kCatalogCount] = {
    "DownloadCfg\\SrvResource.txt",     "DownloadCfg\\ClientResource.txt",
    "DownloadCfg\\EntryResourceCfg.txt", "DownloadCfg\\MapResourceCfg.txt",
    "DownloadCfg\\NextMapCfg.txt",      "DownloadCfg\\NpcResourceCfg.txt",
    "DownloadCfg\\EmitterResInfo.txt",  "DownloadCfg\\UiLsResCfg.txt",
    "DownloadCfg\\UiLsSetsCfg.txt",     "DownloadCfg\\UisetResCfg.txt",
    "DownloadCfg\\GameLoginResCfg.txt",
};

const char* const kCfgNames[kCatalogCount] = {
    "DownloadCfg\\SrvResource.cfg",     "DownloadCfg\\ClientResource.cfg",
    "DownloadCfg\\EntryResourceCfg.cfg", "DownloadCfg\\MapResourceCfg.cfg",
    "DownloadCfg\\NextMapCfg.cfg",      "DownloadCfg\\NpcResourceCfg.cfg",
    "DownloadCfg\\EmitterResInfo.cfg",  "DownloadCfg\\UiLsResCfg.cfg",
    "DownloadCfg\\UiLsSetsCfg.cfg",     "DownloadCfg\\UisetResCfg.cfg",
    "DownloadCfg\\GameLoginResCfg.cfg",
};

}  // namespace

const char kFirstCatalogName[] = "DownloadCfg\\SrvFirst.txt";

const char* CatalogNameVariant(CatalogId id, bool cfg) {
  // An id outside 0 to 10, kCatalogCount included, yields an empty string, never null.
  if (id < 0 || id >= kCatalogCount) return "";
  return cfg ? kCfgNames[id] : kTxtNames[id];
}

}  // namespace vmr
