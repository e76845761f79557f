// Which files of the entry set the update must fetch. Called by the download manager
// on its entry-game thread (before any transfer of the file phase is queued); it reads
// the catalogs from disk on first use. Blocking file I/O; no locks of its own beyond
// the catalogs' reader-writer locks.
#pragma once
#include "download/catalog/catalog_names.h"
#include "download/catalog/section_list_file.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vmr {

// Which files exist, from one listing per folder instead of an open per file: a file
// listed under exactly its entry's name exists. Any other name (another letter case, a
// folder that cannot be listed) is opened as a single file, so a missing file is never
// taken for present. A folder is listed once, when first asked for; the listing holds
// what the folder held then. One thread at a time.
class PresentFiles {
 public:
  bool Exists(const std::string& path);
  // Lists the folders of `paths` now.
  void ListFoldersOf(const std::vector<std::string>& paths);

 private:
  using Names = std::unordered_set<std::string>;
  const Names& Listing(const std::string& folder);

  std::unordered_map<std::string, Names> m_folders;
};

// Lists, into `present`, the folders of the files named by the local entry list (as
// BuildDownloadList finds it; nothing when it cannot be read). Reads only: the update
// does this while it fetches and checks the server's version, before it writes any
// resource file.
void ListFoldersOfEntries(const CatalogNames& names, const std::string& dataDir, bool oldEnvironment, PresentFiles& present);

// Loads `server` from dataDir\<server catalog name>, else from that name relative to the
// current directory; the same for `client` with the client catalog name. True when both
// are loaded (or were loaded already).
bool LoadCatalogs(const CatalogNames& names, const std::string& dataDir, SectionListFile& server, SectionListFile& client);

// True when the client catalog holds the server's version of `relativePath` and the file
// dataDir\relativePath exists (opening it, or finding it held unshared by another
// process). Sizes and content are not compared.
bool IsUpToDate(const SectionListFile& client, const SectionListFile& server,
                const std::string& dataDir, const std::string& relativePath);

// Makes sure the client catalog file exists (creates it empty), loads both catalogs,
// clears both lists, then sorts every line of section Default of the entry list, in
// file order, into `downloadList` (outdated or missing) or `upToDateList` (current);
// a duplicated line is listed twice. A line that would lead out of the data directory
// ("..", absolute, drive or share) or spells its file in a way of its own ("." or an
// empty name; see IsSafePackPath) goes into neither list. Nor does a line that names a
// protected file (download/config/protected_files.h: the
// installation's programs and settings when the data directory is the program folder,
// that is the current directory or the old environment; the engine's state always):
// it gets a pivotal line and goes into `refusedList`, whose entries the caller must
// count as failed files, so that the update does not end as a success.
// Presence on disk is read from one listing per folder: a plain file listed under the
// entry's exact name is present; any other entry is opened as IsUpToDate does. The
// folders already in `listed` (when given) are not listed again.
// In the old environment the client catalog and the entry list are named relative to
// the current directory instead of dataDir.
// The client catalog's records of the files to fetch (in any letter case) are dropped
// and the catalog saved at once (when any record was dropped), before any of them is
// replaced. When that save fails, `downloadList` is emptied and kDropNotSaved returned:
// no file may be fetched while an old record naming it can still be read back.
// `confirmCurrent`, when given, is asked about each entry that its records and the disk
// call current; false sends it to the download list (a content check of the caller's).
// Returns the number of files to fetch; kCatalogsNotLoaded when the client catalog
// cannot be created or a catalog cannot be loaded (the lists are then left as they
// were): no list can be judged, and the update must not end as if nothing had changed.
using ConfirmCurrent = std::function<bool(const std::string& relativePath)>;
constexpr int kDropNotSaved = -1;
constexpr int kCatalogsNotLoaded = -2;
int BuildDownloadList(const CatalogNames& names, const std::string& dataDir, bool oldEnvironment,
                      SectionListFile& server, SectionListFile& client,
                      std::vector<std::string>& downloadList,
                      std::vector<std::string>& upToDateList,
                      std::vector<std::string>* refusedList = nullptr,
                      PresentFiles* listed = nullptr,
                      const ConfirmCurrent& confirmCurrent = nullptr);

}  // namespace vmr
