/*
 * Serves as the browser side of NPAPI for a test host: MakeBrowserFuncs fills a table of function
 * pointers, through which a plugin calls back for memory, identifiers, script objects and page
 * access. Object calls go to the hooks in the object's NPClass, while page, window and last
 * exception live in the one BrowserHost behind Host(). CreateObject records objects of classes
 * other than the host's own with their instance, which lets InvalidatePluginObjects pick out those
 * of one instance later.
 */
#include "testbed/browser/browser_host.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace testbed {
namespace {

// The instance each plugin object was created for.
std::map<NPObject*, NPP>& ObjectInstances() {
  static std::map<NPObject*, NPP> instances;
  return instances;
}

// A zero-byte request becomes one byte, because malloc(0) may return null and look like exhausted
// memory.
void* MemAlloc(uint32_t size) { return std::malloc(size ? size : 1); }
void MemFree(void* pointer) { std::free(pointer); }
uint32_t MemFlush(uint32_t) { return 0; }

// The variable decides what value must point to: an NPObject*, an HWND or an NPBool.
NPError GetValue(NPP npp, NPNVariable variable, void* value) {
  if (!Host().Owns(npp) || !value) return NPERR_INVALID_INSTANCE_ERROR;
  switch (variable) {
    case NPNVWindowNPObject: {
      if (!Host().page) return NPERR_GENERIC_ERROR;
      NPObject* window = Host().page->window();
      // The caller gets a reference of its own and must release it; without this increment that
      // release would use up someone else's count.
      ++window->referenceCount;
      *static_cast<NPObject**>(value) = window;
      return NPERR_NO_ERROR;
    }
    case NPNVnetscapeWindow:
      *static_cast<HWND*>(value) = Host().topWindow;
      return NPERR_NO_ERROR;
    case NPNVjavascriptEnabledBool:
      *static_cast<NPBool*>(value) = 1;
      return NPERR_NO_ERROR;
    default:
      return NPERR_GENERIC_ERROR;
  }
}

NPIdentifier GetStringIdentifier(const NPUTF8* name) { return name ? InternString(name) : nullptr; }

// A null name yields a null identifier in its slot and the batch goes on; ids needs room for count
// entries.
void GetStringIdentifiers(const NPUTF8** names, int32_t count, NPIdentifier* ids) {
  for (int32_t i = 0; i < count; ++i) ids[i] = GetStringIdentifier(names[i]);
}

NPIdentifier GetIntIdentifier(int32_t value) { return InternInt(value); }
bool IsStringIdentifier(NPIdentifier id) { return IdentifierIsString(id); }

// The caller owns the copy and frees it through MemFree. Integer identifiers give null. The extra
// byte holds the terminator, so "play" takes 5 bytes.
NPUTF8* Utf8FromIdentifier(NPIdentifier id) {
  if (!IdentifierIsString(id)) return nullptr;
  const std::string& name = IdentifierName(id);
  char* copy = static_cast<char*>(MemAlloc(static_cast<uint32_t>(name.size() + 1)));
  std::memcpy(copy, name.c_str(), name.size() + 1);
  return copy;
}

int32_t IntFromIdentifier(NPIdentifier id) { return IdentifierInt(id); }

NPObject* CreateObject(NPP npp, NPClass* objectClass) {
  if (!objectClass) return nullptr;
  NPObject* object = objectClass->allocate ? objectClass->allocate(npp, objectClass)
                                           : static_cast<NPObject*>(MemAlloc(sizeof(NPObject)));
  if (!object) return nullptr;
  // These fields are set after allocate returns, so they override whatever the hook stored; the
  // single reference belongs to the caller.
  object->_class = objectClass;
  object->referenceCount = 1;
  if (objectClass != HostObjectClass()) {
    LivePluginObjects().insert(object);
    ObjectInstances()[object] = npp;
  }
  return object;
}

NPObject* RetainObject(NPObject* object) {
  if (object) ++object->referenceCount;
  return object;
}

void ReleaseObject(NPObject* object) { ReleaseAnyObject(object); }

// String characters must come from MemAlloc, since they go to MemFree; an object loses one
// reference. Ending as void means a second call finds nothing to release.
void ReleaseVariantValue(NPVariant* value) {
  if (value->type == NPVariantType_String)
    MemFree(const_cast<NPUTF8*>(value->value.stringValue.UTF8Characters));
  else if (value->type == NPVariantType_Object)
    ReleaseObject(value->value.objectValue);
  VOID_TO_NPVARIANT(*value);
}

bool Invoke(NPP, NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count,
            NPVariant* result) {
  // Cleared first, so every early return leaves a valid void variant.
  VOID_TO_NPVARIANT(*result);
  if (!object || !object->_class->invoke) return false;
  // hasMethod is optional: a class without it goes straight to invoke, but one that answers no
  // stops the call.
  if (object->_class->hasMethod && !object->_class->hasMethod(object, name)) return false;
  return object->_class->invoke(object, name, args, count, result);
}

bool InvokeDefault(NPP, NPObject* object, const NPVariant* args, uint32_t count,
                   NPVariant* result) {
  VOID_TO_NPVARIANT(*result);
  if (!object || !object->_class->invokeDefault) return false;
  return object->_class->invokeDefault(object, args, count, result);
}

bool Evaluate(NPP npp, NPObject* object, NPString* script, NPVariant* result) {
  VOID_TO_NPVARIANT(*result);
  if (!Host().Owns(npp) || !Host().page || !script || !script->UTF8Characters) return false;
  // The length is passed explicitly because an NPString need not be null-terminated.
  return Host().page->Evaluate(object, std::string(script->UTF8Characters, script->UTF8Length));
}

bool GetProperty(NPP, NPObject* object, NPIdentifier name, NPVariant* result) {
  VOID_TO_NPVARIANT(*result);
  if (!object || !object->_class->getProperty) return false;
  return object->_class->getProperty(object, name, result);
}

bool SetProperty(NPP, NPObject* object, NPIdentifier name, const NPVariant* value) {
  if (!object || !object->_class->setProperty) return false;
  return object->_class->setProperty(object, name, value);
}

bool RemoveProperty(NPP, NPObject* object, NPIdentifier name) {
  if (!object || !object->_class->removeProperty) return false;
  return object->_class->removeProperty(object, name);
}

bool HasProperty(NPP, NPObject* object, NPIdentifier name) {
  return object && object->_class->hasProperty && object->_class->hasProperty(object, name);
}

bool HasMethod(NPP, NPObject* object, NPIdentifier name) {
  return object && object->_class->hasMethod && object->_class->hasMethod(object, name);
}

// Keeps just the latest message; null stores an empty string.
void SetException(NPObject*, const NPUTF8* message) {
  Host().lastException = message ? message : "";
}

void InvalidateRect(NPP, NPRect*) {
  // Windowed plugins paint their own window; nothing to do for the page.
}

void ForceRedraw(NPP) {}

const char* UserAgent(NPP) { return "ZarnBrowserStandin/1.0"; }

}  // namespace

BrowserHost& Host() {
  static BrowserHost host;
  return host;
}

NPNetscapeFuncs MakeBrowserFuncs() {
  // Zeroing leaves any entry not assigned below null.
  NPNetscapeFuncs funcs = {};
  funcs.size = sizeof funcs;
  // Major goes in the high byte, minor in the low: 1 and 2 would give 258.
  funcs.version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
  funcs.uagent = UserAgent;
  funcs.memalloc = MemAlloc;
  funcs.memfree = MemFree;
  funcs.memflush = MemFlush;
  funcs.getvalue = GetValue;
  funcs.invalidaterect = InvalidateRect;
  funcs.forceredraw = ForceRedraw;
  funcs.getstringidentifier = GetStringIdentifier;
  funcs.getstringidentifiers = GetStringIdentifiers;
  funcs.getintidentifier = GetIntIdentifier;
  funcs.identifierisstring = IsStringIdentifier;
  funcs.utf8fromidentifier = Utf8FromIdentifier;
  funcs.intfromidentifier = IntFromIdentifier;
  funcs.createobject = CreateObject;
  funcs.retainobject = RetainObject;
  funcs.releaseobject = ReleaseObject;
  funcs.invoke = Invoke;
  funcs.invokeDefault = InvokeDefault;
  funcs.evaluate = Evaluate;
  funcs.getproperty = GetProperty;
  funcs.setproperty = SetProperty;
  funcs.removeproperty = RemoveProperty;
  funcs.hasproperty = HasProperty;
  funcs.hasmethod = HasMethod;
  funcs.releasevariantvalue = ReleaseVariantValue;
  funcs.setexception = SetException;
  return funcs;
}

void InvalidatePluginObjects(NPP npp) {
  // Works on a copy because an invalidate hook can call back into CreateObject or ReleaseObject
  // while the loop runs. Objects added meanwhile are not visited.
  std::vector<NPObject*> alive(LivePluginObjects().begin(), LivePluginObjects().end());
  for (NPObject* object : alive) {
    // An object with no recorded instance reads as null here, so it is skipped for any non-null
    // npp.
    if (ObjectInstances()[object] != npp) continue;
    if (object->_class->invalidate) object->_class->invalidate(object);
  }
}

// Shares InternString with the plugin's getstringidentifier, so host code and plugin draw names
// from one pool.
NPIdentifier StringIdentifier(const char* name) { return InternString(name); }

}  // namespace testbed
