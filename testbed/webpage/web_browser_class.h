// The in-process server that CLSID_WebBrowser names in the current Wine prefix, and
// the override that makes it the page stand-in. The override is for test prefixes
// only: it refuses to run outside Wine or without WINEPREFIX set (the user's own
// default prefix). The entry it replaces is saved in the prefix's registry (once: a
// crashed run's override is never taken for the original) and put back on restore.
#pragma once
#include <string>

namespace testbed {

struct WebBrowserServer {
  bool exists = false;
  std::string path;            // the key's default value
  std::string threadingModel;  // "ThreadingModel"
};

WebBrowserServer CurrentWebBrowserServer();

// Names `dllPath` (Apartment) as CLSID_WebBrowser's server. False with `error` set when
// refused or when the registry cannot be written.
bool OverrideWebBrowserServer(const std::string& dllPath, std::string& error);

// Puts the saved entry back; true (and nothing done) when none is saved.
bool RestoreWebBrowserServer(std::string& error);

// Override for a scope: restores on destruction.
class ScopedWebBrowserOverride {
 public:
  explicit ScopedWebBrowserOverride(const std::string& dllPath) {
    m_active = OverrideWebBrowserServer(dllPath, m_error);
  }
  ~ScopedWebBrowserOverride() {
    std::string ignored;
    if (m_active) RestoreWebBrowserServer(ignored);
  }
  ScopedWebBrowserOverride(const ScopedWebBrowserOverride&) = delete;
  ScopedWebBrowserOverride& operator=(const ScopedWebBrowserOverride&) = delete;
  bool Active() const { return m_active; }
  const std::string& Error() const { return m_error; }

 private:
  bool m_active = false;
  std::string m_error;
};

}  // namespace testbed
