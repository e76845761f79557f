// The trust record of one data folder on disk (download/trust/trust_record.h). It lives
// in the user's local application data, "Zarn\Pulldock\Trust\<key>.txt", the key made
// from the data folder's full path: outside every folder a resource entry can name, so
// no update can write or delete it. A record that cannot be read, or a store that lies
// inside the data folder, is reported as such and never taken for a fresh one.
// Blocking file I/O; one object per run, used by one thread at a time.
#pragma once
#include <string>

#include "download/trust/trust_record.h"

namespace vmr {

enum class TrustStoreState {
  kFresh,       // no record yet for this data folder
  kLoaded,      // the record was read
  kUnreadable,  // a record exists but cannot be read, or the store has no safe place
};

class TrustStore {
 public:
  // Reads the record of `dataDir`; `storeFolder` empty: the user's own store.
  TrustStoreState Load(const std::string& dataDir, const std::string& storeFolder = std::string());
  TrustStoreState State() const { return m_state; }
  TrustRecord& Record() { return m_record; }
  const TrustRecord& Record() const { return m_record; }
  // Where the record is kept (empty when the store has no safe place).
  const std::string& Path() const { return m_path; }
  // Writes the record in one step (flushed, then renamed over the old one).
  bool Save();

 private:
  TrustStoreState m_state = TrustStoreState::kFresh;
  TrustRecord m_record;
  std::string m_dataDir;
  std::string m_path;
};

// True when the data folder holds a manifest signature fetched by an earlier run: a
// sign that a signed manifest was accepted here, should the record have been lost.
bool DataFolderHeldSignedManifest(const std::string& dataDir);

}  // namespace vmr
