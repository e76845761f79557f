/*
 * Points the registry's in-process server entry of one COM class at a given DLL and later puts the
 * earlier entry back. The override first saves the current path and threading model under a second
 * key; the restore writes them back from there and then deletes that key. Both require Wine and an
 * explicitly set prefix before they touch the registry, while reading the current entry does not.
 */
#include "testbed/webpage/web_browser_class.h"

#include <windows.h>

#include "common/win_handle.h"

namespace testbed {
namespace {

constexpr char kServerKey[] =
    "Software\\Classes\\CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\InprocServer32";
constexpr char kSavedKey[] = "Software\\ZarnTest\\WebBrowserServer";

bool InTestPrefix(std::string& error) {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  // Wine's ntdll exports this function and that of Windows does not.
  if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) {
    error = "not running under Wine";
    return false;
  }
  char prefix[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
  if (length == 0 || length >= sizeof prefix) {
    error = "WINEPREFIX is not set: refusing to change the default prefix";
    return false;
  }
  return true;
}

std::string ReadString(HKEY key, const char* name, bool* found = nullptr) {
  char value[1024] = {};
  // The byte held back keeps the text terminated even when the value was stored without its null.
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  // Lets callers tell a missing value from an empty one, as both return an empty string.
  bool ok = rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ);
  if (found) *found = ok;
  return ok ? std::string(value) : std::string();
}

bool WriteString(HKEY key, const char* name, const std::string& value) {
  // The size of a REG_SZ value includes the terminating null.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool OpenForWriting(const char* path, common::ScopedRegKey& key, std::string& error) {
  // Creates the key when it is missing, so the first save needs no separate step.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                      key.Receive(), nullptr) == ERROR_SUCCESS) {
    return true;
  }
  error = std::string("cannot open HKLM\\") + path;
  return false;
}

bool WriteServer(HKEY key, const std::string& path, const std::string& threadingModel) {
  // The null name is the key's default value, where COM looks for the DLL's path.
  return WriteString(key, nullptr, path) && WriteString(key, "ThreadingModel", threadingModel);
}

}  // namespace

WebBrowserServer CurrentWebBrowserServer() {
  WebBrowserServer server;
  common::ScopedRegKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServerKey, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) {
    return server;
  }
  server.exists = true;
  server.path = ReadString(key.Get(), nullptr);
  server.threadingModel = ReadString(key.Get(), "ThreadingModel");
  return server;
}

bool OverrideWebBrowserServer(const std::string& dllPath, std::string& error) {
  if (!InTestPrefix(error)) return false;
  common::ScopedRegKey saved;
  if (!OpenForWriting(kSavedKey, saved, error)) return false;
  bool alreadySaved = false;
  ReadString(saved.Get(), "Path", &alreadySaved);
  // Saves only once: a second override would otherwise store the first override's DLL as the
  // original.
  if (!alreadySaved) {
    WebBrowserServer original = CurrentWebBrowserServer();
    // Path is written last because its presence marks the save as complete; if only ThreadingModel
    // was written, the next attempt saves again.
    if (!WriteString(saved.Get(), "ThreadingModel", original.threadingModel) ||
        !WriteString(saved.Get(), "Path", original.path)) {
      error = "cannot save the original server";
      return false;
    }
  }
  common::ScopedRegKey server;
  if (!OpenForWriting(kServerKey, server, error)) return false;
  if (!WriteServer(server.Get(), dllPath, "Apartment")) {
    error = "cannot write the server entry";
    return false;
  }
  return true;
}

bool RestoreWebBrowserServer(std::string& error) {
  if (!InTestPrefix(error)) return false;
  common::ScopedRegKey saved;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSavedKey, 0, KEY_READ, saved.Receive()) != ERROR_SUCCESS) {
    // No saved key means that there is nothing to restore, which counts as success.
    return true;
  }
  bool found = false;
  std::string path = ReadString(saved.Get(), "Path", &found);
  std::string threadingModel = ReadString(saved.Get(), "ThreadingModel");
  // Closes the handle, since the key itself is deleted below.
  saved.Reset();
  if (found) {
    common::ScopedRegKey server;
    if (!OpenForWriting(kServerKey, server, error)) return false;
    if (!WriteServer(server.Get(), path, threadingModel)) {
      error = "cannot write the server entry";
      return false;
    }
  }
  // Reached only once the entry is back in place, so a failed restore keeps the saved values for
  // another try.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSavedKey);
  return true;
}

}  // namespace testbed
