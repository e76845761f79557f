// The page-visible scriptable objects of the plugin.
//
// ScriptablePluginObjectBase binds an NPObject to a C++ object: the browser holds
// NPObject pointers and calls the class functions, which forward to virtual members
// behind an exception firewall (anything thrown becomes a failed call). Every
// operation a subclass does not override fails.
//
// Contract: browser's page thread only. The browser owns the objects through their
// reference count and deletes them through the class's deallocate function. After
// Invalidate (the instance is gone) every script call fails.
#pragma once
#include "npapi/np_interface.h"

namespace npapi {

class ScriptablePluginObjectBase : public NPObject {
 public:
  explicit ScriptablePluginObjectBase(NPP npp) : npp_(npp) {}
  virtual ~ScriptablePluginObjectBase() = default;
  ScriptablePluginObjectBase(const ScriptablePluginObjectBase&) = delete;
  ScriptablePluginObjectBase& operator=(const ScriptablePluginObjectBase&) = delete;

  virtual void Invalidate() { npp_ = nullptr; }
  virtual bool HasMethod(NPIdentifier) { return false; }
  virtual bool Invoke(NPIdentifier, const NPVariant*, uint32_t, NPVariant*) { return false; }
  virtual bool InvokeDefault(const NPVariant*, uint32_t, NPVariant*) { return false; }
  virtual bool HasProperty(NPIdentifier) { return false; }
  virtual bool GetProperty(NPIdentifier, NPVariant*) { return false; }
  virtual bool SetProperty(NPIdentifier, const NPVariant*) { return false; }
  virtual bool RemoveProperty(NPIdentifier) { return false; }
  virtual bool Enumerate(NPIdentifier**, uint32_t*) { return false; }
  virtual bool Construct(const NPVariant*, uint32_t, NPVariant*) { return false; }

 protected:
  NPP npp_;

  // The class record of a concrete subclass T (constructible from NPP).
  template <class T>
  static NPClass* ClassOf() {
    static NPClass record = {NP_CLASS_STRUCT_VERSION, &AllocateAs<T>, Deallocate, Invalidate,
                             HasMethod, Invoke, InvokeDefault, HasProperty, GetProperty,
                             SetProperty, RemoveProperty, Enumerate, Construct};
    return &record;
  }

 private:
  template <class T>
  static NPObject* AllocateAs(NPP npp, NPClass*) {
    try {
      return new T(npp);
    } catch (...) {
      return nullptr;
    }
  }
  static void Deallocate(NPObject* object);
  static void Invalidate(NPObject* object);
  static bool HasMethod(NPObject* object, NPIdentifier name);
  static bool Invoke(NPObject* object, NPIdentifier name, const NPVariant* args,
                     uint32_t argCount, NPVariant* result);
  static bool InvokeDefault(NPObject* object, const NPVariant* args, uint32_t argCount,
                            NPVariant* result);
  static bool HasProperty(NPObject* object, NPIdentifier name);
  static bool GetProperty(NPObject* object, NPIdentifier name, NPVariant* result);
  static bool SetProperty(NPObject* object, NPIdentifier name, const NPVariant* value);
  static bool RemoveProperty(NPObject* object, NPIdentifier name);
  static bool Enumerate(NPObject* object, NPIdentifier** names, uint32_t* count);
  static bool Construct(NPObject* object, const NPVariant* args, uint32_t argCount,
                        NPVariant* result);
};

// The plugin element's object: GameStart, ResetSize, Version, Name, and the default
// method. GameStart and ResetSize run the plugin core for the owning instance.
class ScriptablePluginObject : public ScriptablePluginObjectBase {
 public:
  static constexpr size_t kNameSize = 200;  // 199 characters and the NUL

  explicit ScriptablePluginObject(NPP npp);

  // A new object for `npp` with one reference for the caller, or null.
  static NPObject* Create(NPP npp);

  bool HasMethod(NPIdentifier name) override;
  bool Invoke(NPIdentifier name, const NPVariant* args, uint32_t argCount,
              NPVariant* result) override;
  bool InvokeDefault(const NPVariant* args, uint32_t argCount, NPVariant* result) override;
  bool HasProperty(NPIdentifier name) override;
  bool GetProperty(NPIdentifier name, NPVariant* result) override;
  bool SetProperty(NPIdentifier name, const NPVariant* value) override;

 private:
  bool GameStart(const NPVariant* args, uint32_t argCount);
  bool ResetSize(const NPVariant* args, uint32_t argCount);
  bool Refuse();

  char name_[kNameSize] = {};
};

}  // namespace npapi
