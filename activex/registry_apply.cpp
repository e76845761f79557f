/*
 * Applies a parsed script to the Windows registry or takes it out again. RunText parses the text
 * and passes the script to Register or Unregister, which resolve each hive name and walk the keys
 * below it. In both directions a function for one key and a function for its contents call each
 * other, handing the open key down as the parent. The first error ends the walk and is returned;
 * changes made up to then stay in the registry.
 */
#include "activex/registry_apply.h"

#include <cstdlib>
#include <cstring>

#include "common/win_handle.h"

namespace activex::regscript {
namespace {

// Accepts the short or the long name in either case. On failure the output is left unset, so
// callers must test the result first.
bool HiveHandle(const std::string& name, HKEY* hive) {
  struct Entry {
    const char* shortName;
    const char* longName;
    HKEY key;
  };
  static const Entry kHives[] = {
      {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
      {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {"HKU", "HKEY_USERS", HKEY_USERS},
  };
  for (const Entry& entry : kHives) {
    if (_stricmp(name.c_str(), entry.shortName) == 0 || _stricmp(name.c_str(), entry.longName) == 0) {
      *hive = entry.key;
      return true;
    }
  }
  return false;
}

HRESULT FromStatus(LONG status) {
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

HRESULT SetValue(HKEY key, const char* name, const Value& value) {
  LONG status;
  if (value.type == ValueType::Dword) {
    // Base 0 lets the prefix choose the radix: "10" gives 10, "0x10" gives 16 and "010" gives 8.
    DWORD number = static_cast<DWORD>(strtoul(value.text.c_str(), nullptr, 0));
    status = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                            sizeof(number));
  } else {
    // The stored size must include the terminator, so "abc" is written as 4 bytes.
    status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                            static_cast<DWORD>(value.text.size() + 1));
  }
  return FromStatus(status);
}

// Deletes `name` below `parent` with everything in it; a missing key is no error.
HRESULT DeleteTree(HKEY parent, const std::string& name) {
  LONG status = RegDeleteTreeA(parent, name.c_str());
  return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
}

HRESULT RegisterChildren(HKEY parent, const Key& key);

HRESULT RegisterKey(HKEY parent, const Key& key) {
  if (key.mode == KeyMode::Delete) return DeleteTree(parent, key.name);
  // Clearing the old tree first keeps leftovers of an earlier registration from mixing with the
  // new entries.
  if (key.mode == KeyMode::ForceRemove) {
    HRESULT hr = DeleteTree(parent, key.name);
    if (FAILED(hr)) return hr;
  }
  common::ScopedRegKey opened;
  // Opens the key if it exists and creates it otherwise, so registering twice works.
  HRESULT hr = FromStatus(RegCreateKeyExA(parent, key.name.c_str(), 0, nullptr, 0,
                                          KEY_READ | KEY_WRITE, nullptr, opened.Receive(), nullptr));
  if (FAILED(hr)) return hr;
  if (key.hasDefault) {
    // A null name addresses the key's default value.
    hr = SetValue(opened.Get(), nullptr, key.defaultValue);
    if (FAILED(hr)) return hr;
  }
  return RegisterChildren(opened.Get(), key);
}

HRESULT RegisterChildren(HKEY opened, const Key& key) {
  for (const NamedValue& named : key.values) {
    HRESULT hr = SetValue(opened, named.name.c_str(), named.value);
    if (FAILED(hr)) return hr;
  }
  for (const Key& child : key.children) {
    HRESULT hr = RegisterKey(opened, child);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT UnregisterChildren(HKEY opened, const Key& key);

HRESULT UnregisterKey(HKEY parent, const Key& key) {
  // Such an entry only removes something at registration, so there is nothing to take back.
  if (key.mode == KeyMode::Delete) return S_OK;
  if (key.mode == KeyMode::ForceRemove) return DeleteTree(parent, key.name);
  // Declared outside the block so that the count outlives the handle. The key is closed before it
  // is deleted, because Windows keeps a deleted key until its last handle is closed.
  DWORD subkeys = 0;
  {
    common::ScopedRegKey opened;
    LONG status = RegOpenKeyExA(parent, key.name.c_str(), 0, KEY_READ | KEY_WRITE, opened.Receive());
    // A missing key has nothing below it either, so unregistering twice, or after a partial
    // registration, succeeds.
    if (status == ERROR_FILE_NOT_FOUND) return S_OK;
    if (status != ERROR_SUCCESS) return FromStatus(status);
    HRESULT hr = UnregisterChildren(opened.Get(), key);
    if (FAILED(hr)) return hr;
    // NoRemove protects the key itself; its listed values and children have already been
    // processed.
    if (key.mode == KeyMode::NoRemove) return S_OK;
    // Counted after the script's children were handled. If one of two children had to stay, the
    // count is 1 and this key stays as well. Values are not counted and go with the key.
    hr = FromStatus(RegQueryInfoKeyA(opened.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    if (FAILED(hr)) return hr;
  }
  if (subkeys != 0) return S_OK;  // someone else's entries live below: keep the key
  LONG status = RegDeleteKeyA(parent, key.name.c_str());
  return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
}

HRESULT UnregisterChildren(HKEY opened, const Key& key) {
  for (const NamedValue& named : key.values) {
    LONG status = RegDeleteValueA(opened, named.name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return FromStatus(status);
  }
  for (const Key& child : key.children) {
    HRESULT hr = UnregisterKey(opened, child);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

// A hive entry supplies only its values and children. Its root key is predefined, so it is neither
// created nor deleted, and its mode is not consulted.
HRESULT Register(const Script& script) {
  for (const Key& hive : script.hives) {
    HKEY root;
    if (!HiveHandle(hive.name, &root)) return E_INVALIDARG;
    HRESULT hr = RegisterChildren(root, hive);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Walks the hives and keys in the same order as Register; within each key the contents go before
// the key.
HRESULT Unregister(const Script& script) {
  for (const Key& hive : script.hives) {
    HKEY root;
    if (!HiveHandle(hive.name, &root)) return E_INVALIDARG;
    HRESULT hr = UnregisterChildren(root, hive);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT RunText(const std::string& text, const Variables& variables, bool doRegister) {
  Script script;
  std::string error;
  // A script that does not parse is rejected before the registry is touched. The error text stays
  // local, and the caller sees only the code.
  if (!Parse(text, variables, &script, &error)) return E_UNEXPECTED;
  return doRegister ? Register(script) : Unregister(script);
}

}  // namespace activex::regscript
