/*
 * Carries script calls from the browser's class functions to virtual members, and from there into
 * the plugin core of the owning instance. A call enters a static function, passes through Guarded
 * and reaches the ScriptablePluginObject override, which compares the identifier with its known
 * names. GameStart and ResetSize then look the instance up through npp_, convert the arguments,
 * read the page's origin and hand the results to the core; Invalidate clears npp_ and so cuts this
 * path. A method call that returns false reaches the page as a script error.
 */
#include "npapi/scriptable_object.h"

#include <windows.h>

#include <string>

#include "npapi/browser_funcs.h"
#include "common/firewall.h"
#include "npapi/plugin_instance.h"
#include "plugin_core/plugin_state.h"
#include "npapi/script_args.h"

namespace npapi {
namespace {

const char kVersionText[] = "Version 1.0";
const char kDefaultMethodText[] = "default method return val";
const char kRefusedText[] = "This page may not use the game plugin.";

// Identifiers are interned by the browser: equal names give equal identifiers.
bool Is(NPIdentifier id, const char* name) {
  // A null identifier is rejected first, so it cannot equal a null lookup result.
  return id && id == npapi::GetStringIdentifier(name);
}

template <class Call>
bool Guarded(Call call) {
  // An exception becomes false; otherwise the call's own answer passes through unchanged.
  return common::Firewall(false, false, call);
}

ScriptablePluginObjectBase* Self(NPObject* object) {
  // Holds because the class record's allocate function builds subclasses of this base. It has to
  // be a static_cast: NPObject has no virtual functions, so its part need not lie at the start of
  // the C++ object.
  return static_cast<ScriptablePluginObjectBase*>(object);
}

}  // namespace

// ---- class functions: forward to the object, nothing thrown past them ----

void ScriptablePluginObjectBase::Deallocate(NPObject* object) {
  try {
    // The virtual destructor makes this destroy the whole subclass object.
    delete Self(object);
  } catch (...) {
  }
}

void ScriptablePluginObjectBase::Invalidate(NPObject* object) {
  Guarded([&] {
    // Picks the virtual member, which takes no argument, over the static function of the same
    // name. The true below just satisfies Guarded's bool.
    Self(object)->Invalidate();
    return true;
  });
}

bool ScriptablePluginObjectBase::HasMethod(NPObject* object, NPIdentifier name) {
  return Guarded([&] { return Self(object)->HasMethod(name); });
}

bool ScriptablePluginObjectBase::Invoke(NPObject* object, NPIdentifier name,
                                        const NPVariant* args, uint32_t argCount,
                                        NPVariant* result) {
  return Guarded([&] { return Self(object)->Invoke(name, args, argCount, result); });
}

bool ScriptablePluginObjectBase::InvokeDefault(NPObject* object, const NPVariant* args,
                                               uint32_t argCount, NPVariant* result) {
  return Guarded([&] { return Self(object)->InvokeDefault(args, argCount, result); });
}

bool ScriptablePluginObjectBase::HasProperty(NPObject* object, NPIdentifier name) {
  return Guarded([&] { return Self(object)->HasProperty(name); });
}

bool ScriptablePluginObjectBase::GetProperty(NPObject* object, NPIdentifier name,
                                             NPVariant* result) {
  return Guarded([&] { return Self(object)->GetProperty(name, result); });
}

bool ScriptablePluginObjectBase::SetProperty(NPObject* object, NPIdentifier name,
                                             const NPVariant* value) {
  return Guarded([&] { return Self(object)->SetProperty(name, value); });
}

bool ScriptablePluginObjectBase::RemoveProperty(NPObject* object, NPIdentifier name) {
  return Guarded([&] { return Self(object)->RemoveProperty(name); });
}

bool ScriptablePluginObjectBase::Enumerate(NPObject* object, NPIdentifier** names,
                                           uint32_t* count) {
  return Guarded([&] { return Self(object)->Enumerate(names, count); });
}

bool ScriptablePluginObjectBase::Construct(NPObject* object, const NPVariant* args,
                                           uint32_t argCount, NPVariant* result) {
  return Guarded([&] { return Self(object)->Construct(args, argCount, result); });
}

// ---- the plugin element's object ----

ScriptablePluginObject::ScriptablePluginObject(NPP npp) : ScriptablePluginObjectBase(npp) {
  DWORD size = sizeof name_;
  // The size includes the terminating NUL, so a user name over 199 bytes makes the call fail and
  // Name starts out empty.
  if (!GetUserNameA(name_, &size)) name_[0] = '\0';
}

NPObject* ScriptablePluginObject::Create(NPP npp) {
  // The browser calls back into the record's allocate function, which runs the constructor above
  // and turns an exception into null.
  return npapi::CreateObject(npp, ClassOf<ScriptablePluginObject>());
}

bool ScriptablePluginObject::HasMethod(NPIdentifier name) {
  return Is(name, "GameStart") || Is(name, "ResetSize");
}

bool ScriptablePluginObject::Invoke(NPIdentifier name, const NPVariant* args, uint32_t argCount,
                                    NPVariant* result) {
  // GameStart and ResetSize write no result, so a successful call returns undefined to the page.
  VOID_TO_NPVARIANT(*result);
  if (Is(name, "GameStart")) return GameStart(args, argCount);
  if (Is(name, "ResetSize")) return ResetSize(args, argCount);
  return false;
}

bool ScriptablePluginObject::InvokeDefault(const NPVariant*, uint32_t, NPVariant* result) {
  return npapi::MakeStringVariant(kDefaultMethodText, result);
}

bool ScriptablePluginObject::HasProperty(NPIdentifier name) {
  return Is(name, "Version") || Is(name, "Name");
}

bool ScriptablePluginObject::GetProperty(NPIdentifier name, NPVariant* result) {
  VOID_TO_NPVARIANT(*result);
  if (Is(name, "Version")) return npapi::MakeStringVariant(kVersionText, result);
  if (Is(name, "Name")) return npapi::MakeStringVariant(name_, result);
  return true;  // unknown names read as undefined
}

bool ScriptablePluginObject::SetProperty(NPIdentifier name, const NPVariant* value) {
  // Version takes this exit too, which makes it read-only; a non-string leaves the old name in
  // place.
  if (!Is(name, "Name") || value->type != NPVariantType_String) return false;
  StartCommandArgument(*value, name_, sizeof name_);  // same byte copy, cut to 199
  return true;
}

// Reports success whatever happens, except to a page outside the allowed origins.
bool ScriptablePluginObject::GameStart(const NPVariant* args, uint32_t argCount) {
  PluginInstance* instance = PluginInstance::From(npp_);
  // From gives null once Invalidate has cleared npp_.
  if (!instance) return false;
  char command[plugin_core::PluginState::kCommandSize];
  // The count is tested first so that args[0] is not read from an empty list. This exit comes
  // before the origin is looked at, so a call without a string gives the page no refusal.
  if (argCount < 1 || !StartCommandArgument(args[0], command, sizeof command)) return true;
  // Read afresh on each call, since the page can move to another address while the object lives.
  std::string origin = instance->PageOrigin();
  plugin_core::PluginResult rc =
      instance->state().GameStart(instance->window(), command, origin.c_str());
  return rc == plugin_core::PLUGIN_E_ORIGIN_REFUSED ? Refuse() : true;
}

bool ScriptablePluginObject::ResetSize(const NPVariant* args, uint32_t argCount) {
  PluginInstance* instance = PluginInstance::From(npp_);
  // Too few arguments fail here, unlike in GameStart; wrong types below succeed without effect.
  if (!instance || argCount < 2) return false;
  int width = 0, height = 0;
  if (!ResetSizeArguments(args[0], args[1], &width, &height)) return true;
  std::string origin = instance->PageOrigin();
  plugin_core::PluginResult rc =
      instance->state().ResetSize(width, height, origin.c_str());
  return rc == plugin_core::PLUGIN_E_ORIGIN_REFUSED ? Refuse() : true;
}

// The core has written the log line; the page sees a script error.
bool ScriptablePluginObject::Refuse() {
  npapi::SetException(this, kRefusedText);
  return false;
}

}  // namespace npapi
