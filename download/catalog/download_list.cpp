/*
 * Decides which entries of the local entry list must be fetched, by comparing the version in the
 * client and server catalog records and then looking for the file on disk. Paths that are not
 * plain or that name protected files are refused before either check. Folder listings are cached
 * in PresentFiles, which can be filled ahead of time and passed in, so that the main pass opens
 * fewer files. The client's records of the files to fetch are dropped and saved last, before the
 * caller gets the list.
 */
#include "download/catalog/download_list.h"

#include "download/catalog/catalog_file_io.h"
#include "download/catalog/catalog_names.h"
#include "download/catalog/catalog_record.h"
#include "download/catalog/pack_file.h"
#include "download/config/protected_files.h"
#include "common/log/current_dir.h"
#include "common/log/pivotal_log.h"


namespace vmr {
namespace {

std::string Join(const std::string& folder, const std::string& relativePath) {
  return folder + "\\" + relativePath;
}

bool LoadWithFallback(SectionListFile& catalog, const std::string& dataDir, const char* name) {
  return catalog.Load(Join(dataDir, name)) || catalog.Load(name);
}

bool EnsureFileExists(const std::string& path) {
  // Opening for reading comes first because "wb" would empty a catalog that is already there.
  if (FILE* file = OpenCatalogFile(path, "rb")) {
    fclose(file);
    return true;
  }
  FILE* created = OpenCatalogFile(path, "wb");
  if (!created) return false;
  fclose(created);
  return true;
}

std::string CurrentFolder() {
  char folder[1024];
  return common::ReadCurrentDirectory(folder, sizeof folder) ? std::string(folder) : std::string();
}

// The launcher's current directory is its program folder; the old environment keeps
// the data there too.
DataFolderKind DataFolderKindFor(const std::string& dataDir, bool oldEnvironment) {
  if (oldEnvironment) return DataFolderKind::kProgramFolder;
  return DataFolderKindOf(dataDir, CurrentFolder());
}

bool Probed(const std::string& path) {
  const FileProbe probe = ProbeFileForReading(path);
  // A sharing violation counts as present: the file is there, but another process holds it.
  return probe == FileProbe::kOpened || probe == FileProbe::kSharingViolation;
}

bool RecordsCurrent(const SectionListFile& client, const SectionListFile& server,
                    const std::string& relativePath) {
  std::string clientLine, serverLine;
  // A path without a record in either catalog is not current, so a file the client has never
  // recorded is fetched.
  if (!client.Get(relativePath, clientLine)) return false;
  if (!server.Get(relativePath, serverLine)) return false;
  return CatalogRecord(clientLine).m_nVersion == CatalogRecord(serverLine).m_nVersion;
}

void LogRefusedEntry(const std::string& path, const char* why) {
  common::PivotalLogf(common::kPivotalLongLine, "=>[error]: resource entry refused (%s): %s\n", why, path.c_str());
}

}  // namespace

bool PresentFiles::Exists(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  // The listing can only confirm a file. A name it lacks, or a path without a separator, falls
  // through to the single open below.
  if (cut != std::string::npos && Listing(path.substr(0, cut)).count(path.substr(cut + 1)) != 0) return true;
  return Probed(path);
}

void PresentFiles::ListFoldersOf(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos) Listing(path.substr(0, cut));
  }
}

const PresentFiles::Names& PresentFiles::Listing(const std::string& folder) {
  auto found = m_folders.find(folder);
  if (found != m_folders.end()) return found->second;
  // The empty set is stored before the folder is read, so a folder that cannot be listed is not
  // tried again and its files are probed one by one. The returned reference stays valid when later
  // folders are added, because unordered_map does not move its elements.
  Names& names = m_folders[folder];
  std::vector<std::string> listed;
  if (ListPlainFiles(folder, listed)) names.insert(listed.begin(), listed.end());
  return names;
}

void ListFoldersOfEntries(const CatalogNames& names, const std::string& dataDir, bool oldEnvironment, PresentFiles& present) {
  SectionListFile entryList;
  std::vector<std::string> entries;
  const std::string name = oldEnvironment ? std::string(names.Name(kEntryList)) : Join(dataDir, names.Name(kEntryList));
  if (!entryList.Load(name) || !entryList.GetAll("Default", entries)) return;
  std::vector<std::string> paths;
  for (const std::string& path : entries) {
    // The same path test as in BuildDownloadList, so no folder is listed for an entry that will be
    // refused there.
    if (IsSafePackPath(path)) paths.push_back(Join(dataDir, path));
  }
  present.ListFoldersOf(paths);
}

bool LoadCatalogs(const CatalogNames& names, const std::string& dataDir, SectionListFile& server, SectionListFile& client) {
  if (!LoadWithFallback(server, dataDir, names.Name(kServerCatalog))) return false;
  return LoadWithFallback(client, dataDir, names.Name(kClientCatalog));
}

bool IsUpToDate(const SectionListFile& client, const SectionListFile& server,
                const std::string& dataDir, const std::string& relativePath) {
  // The records are compared first, so an outdated file costs no disk access.
  return RecordsCurrent(client, server, relativePath) && Probed(Join(dataDir, relativePath));
}

int BuildDownloadList(const CatalogNames& names, const std::string& dataDir, bool oldEnvironment,
                      SectionListFile& server, SectionListFile& client,
                      std::vector<std::string>& downloadList,
                      std::vector<std::string>& upToDateList,
                      std::vector<std::string>* refusedList, PresentFiles* listed,
                      const ConfirmCurrent& confirmCurrent) {
  auto localName = [&](CatalogId id) {
    return oldEnvironment ? std::string(names.Name(id)) : Join(dataDir, names.Name(id));
  };
  // The client catalog is created first because a missing one would fail the load. The lists are
  // cleared only after this block, which keeps the caller's old lists on failure.
  if (!EnsureFileExists(localName(kClientCatalog)) || !LoadCatalogs(names, dataDir, server, client)) {
    common::PivotalLogf(common::kPivotalLongLine, "=>[error]: catalogs not loaded, no file is judged. (%s)\n",
                        localName(kClientCatalog).c_str());
    return kCatalogsNotLoaded;
  }
  downloadList.clear();
  upToDateList.clear();
  if (refusedList) refusedList->clear();
  const DataFolderKind folderKind = DataFolderKindFor(dataDir, oldEnvironment);

  PresentFiles ownListing;
  // A listing handed in by the caller is used and extended in place; otherwise one is built that
  // lives for this call.
  PresentFiles& present = listed != nullptr ? *listed : ownListing;
  SectionListFile entryList;
  std::vector<std::string> entries;
  // When the entry list cannot be read, both lists stay empty and the code goes on to the save
  // step.
  if (entryList.Load(localName(kEntryList)) && entryList.GetAll("Default", entries)) {
    for (const std::string& path : entries) {
      // The list comes from the resource host: a path that would be stored outside the
      // data directory, or that names its file in a spelling of its own, is never fetched.
      if (!IsSafePackPath(path)) {
        LogRefusedEntry(path, "not a plain path below the data folder");
        if (refusedList) refusedList->push_back(path);
        continue;
      }
      // Nor may it replace the installation's own programs and settings, or the
      // catalogs and version file the running update relies on.
      ProtectedKind kind = ProtectedFileKind(path, folderKind, UpdatePhase::kResources);
      if (kind != ProtectedKind::kNone) {
        LogRefusedEntry(path, ProtectedKindText(kind));
        if (refusedList) refusedList->push_back(path);
        continue;
      }
      // The checks run from cheap to costly and stop at the first that fails. With client version
      // 5 and server version 6 the disk is not looked at, and confirmCurrent is asked only about
      // entries that passed both earlier checks.
      if (RecordsCurrent(client, server, path) && present.Exists(Join(dataDir, path)) &&
          (!confirmCurrent || confirmCurrent(path)))
        upToDateList.push_back(path);
      else
        downloadList.push_back(path);
    }
  }
  // A file about to be replaced keeps no record of its old version: a process killed
  // after the replace and before the next catalog save would leave that record naming
  // content that is no longer on disk.
  if (!client.DropAndSave(downloadList)) {
    common::PivotalLogf(common::kPivotalShortLine,
                        "=>[error]: client catalog not saved, no file is fetched. (files=[%d])\n",
                        static_cast<int>(downloadList.size()));
    common::PivotalLogf(common::kPivotalLongLine, "File: %s\n", client.FileName().c_str());
    // Only the download list is emptied; the up-to-date and refused lists keep what was sorted
    // into them.
    downloadList.clear();
    return kDropNotSaved;
  }
  return int(downloadList.size());
}

}  // namespace vmr
