// Registry scripts: the small text language in which the DLL describes its registry
// entries (resources of type "REGISTRY"). Portable parsing only; applying a parsed
// script to the registry is registry_apply.h. Any thread; no shared state.
//
//   HKCR
//   {
//     NoRemove CLSID
//     {
//       ForceRemove '{...}' = s 'Friendly name'
//       {
//         InprocServer32 = s '%MODULE%'
//         {
//           val ThreadingModel = s 'apartment'
//         }
//       }
//     }
//   }
//
// Names are bare words or quoted with ' ('' is a quote inside). %NAME% variables are
// replaced inside the tokens after tokenising, so a value can never change the
// structure of the script. "%%" stands for one '%'.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace activex::regscript {

enum class ValueType { String, Dword };

struct Value {
  ValueType type = ValueType::String;
  std::string text;  // REG_SZ text, or the decimal/0x number of a DWORD
};

struct NamedValue {
  std::string name;
  Value value;
};

// What registration and unregistration do with a key.
enum class KeyMode {
  Normal,       // created; at removal deleted when no subkeys are left
  NoRemove,     // created; never deleted itself (its listed children are)
  ForceRemove,  // deleted whole, then created; deleted whole at removal
  Delete,       // deleted whole at registration; untouched at removal
};

struct Key {
  std::string name;
  KeyMode mode = KeyMode::Normal;
  bool hasDefault = false;
  Value defaultValue;
  std::vector<NamedValue> values;
  std::vector<Key> children;
};

// Top-level keys are the hives (HKCR, HKEY_CLASSES_ROOT, HKLM, HKCU, ...).
struct Script {
  std::vector<Key> hives;
};

using Variables = std::map<std::string, std::string>;

// Parses `text`. On failure returns false and sets `error` to a line-numbered reason;
// an unknown %NAME% is a failure too.
bool Parse(const std::string& text, const Variables& variables, Script* script,
           std::string* error);

}  // namespace activex::regscript
