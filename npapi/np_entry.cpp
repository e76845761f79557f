// Exported entry points and the plugin function table. Every function here is a
// boundary with the browser: nothing thrown gets past it (NPERR_GENERIC_ERROR, or
// the neutral value of functions without an error result).
#include <windows.h>

#include <new>

#include "common/firewall.h"
#include "npapi/browser_funcs.h"
#include "npapi/np_interface.h"
#include "npapi/plugin_instance.h"

namespace npapi {
namespace {

const char kMimeDescription[] = "application/npcodeprojectplugin";
const char kPluginName[] = "NPRuntimeTest";
const char kPluginDescription[] = "NPRuntime scriptability API test plugin";
// A large positive count, 268435455, which still fits the int32_t that WriteReady returns.
const int32_t kAcceptAnyAmount = 0x0FFFFFFF;

// Hands common::Firewall the two error results it can answer with when the call throws. The
// lambdas passed in declare no return type, so each return in one lambda must have the same type,
// NPError; a plain int literal beside an NPERR_ constant would not compile.
template <class Call>
NPError Firewall(Call call) {
  return common::Firewall<NPError>(NPERR_OUT_OF_MEMORY_ERROR, NPERR_GENERIC_ERROR, call);
}

// The MIME type, mode, page attributes and saved data are ignored, so instances differ only by
// their NPP.
NPError NewInstance(NPMIMEType, NPP instance, uint16_t, int16_t, char*[], char*[], NPSavedData*) {
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  return Firewall([&] {
    // The nothrow form gives null when memory runs out, which the next line turns into an error
    // code; an exception from the constructor still goes to Firewall.
    PluginInstance* record = new (std::nothrow) PluginInstance(instance);
    if (!record) return NPERR_OUT_OF_MEMORY_ERROR;
    // The record is attached before the creation steps run, so that it is already reachable
    // through the NPP while they are under way.
    instance->pdata = record;
    record->RunCreationSteps();
    return NPERR_NO_ERROR;
  });
}

NPError DestroyInstance(NPP instance, NPSavedData**) {
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  return Firewall([&] {
    delete PluginInstance::From(instance);
    // Clears the pointer to the deleted record, so that the NPP does not keep a dangling one.
    instance->pdata = nullptr;
    return NPERR_NO_ERROR;
  });
}

NPError SetWindow(NPP instance, NPWindow* window) {
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  return Firewall([&] {
    PluginInstance* record = PluginInstance::From(instance);
    return record ? record->SetWindow(window) : NPERR_GENERIC_ERROR;
  });
}

// Accepts the stream without setting the stream type, which leaves the browser's default delivery
// mode in force. The data then arrives through WriteReady and Write.
NPError NewStream(NPP instance, NPMIMEType, NPStream*, NPBool, uint16_t*) {
  return instance ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

NPError DestroyStream(NPP instance, NPStream*, NPReason) {
  return instance ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

void StreamAsFile(NPP, NPStream*, const char*) {}

int32_t WriteReady(NPP instance, NPStream*) {
  return instance ? kAcceptAnyAmount : NPERR_INVALID_INSTANCE_ERROR;
}

// Everything offered is accepted and dropped.
int32_t Write(NPP instance, NPStream*, int32_t, int32_t length, void*) {
  return instance ? length : NPERR_INVALID_INSTANCE_ERROR;
}

void Print(NPP, NPPrint*) {}

// 0 tells the browser that the event was not handled.
int16_t HandleEvent(NPP instance, void*) {
  return instance ? 0 : NPERR_INVALID_INSTANCE_ERROR;
}

void UrlNotify(NPP, const char*, NPReason, void*) {}

NPError GetInstanceValue(NPP instance, NPPVariable variable, void* value) {
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  return Firewall([&] {
    PluginInstance* record = PluginInstance::From(instance);
    // The checks come before the switch, so each case may write through value. The type behind
    // value depends on the variable: a const char* for the two names, an NPObject* for the
    // scriptable object.
    if (!record || !value) return NPERR_GENERIC_ERROR;
    switch (variable) {
      case NPPVpluginNameString:
        *static_cast<const char**>(value) = kPluginName;
        return NPERR_NO_ERROR;
      case NPPVpluginDescriptionString:
        *static_cast<const char**>(value) = kPluginDescription;
        return NPERR_NO_ERROR;
      case NPPVpluginScriptableNPObject: {
        // The pointer is stored even when it is null, so the caller's variable is set on failure
        // too.
        NPObject* object = record->ScriptableObject();
        *static_cast<NPObject**>(value) = object;
        return object ? NPERR_NO_ERROR : NPERR_OUT_OF_MEMORY_ERROR;
      }
      // An error here means "no answer" to the browser, for example for NPPVpluginWindowBool.
      default:
        return NPERR_GENERIC_ERROR;
    }
  });
}

NPError SetInstanceValue(NPP instance, NPNVariable, void*) {
  return instance ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

NPError FillPluginFuncs(NPPluginFuncs* pluginFuncs) {
  return Firewall([&] {
    // The browser sets size before the call. A shorter table is refused because the assignments
    // below could write past its end; a longer one is accepted.
    if (!pluginFuncs || pluginFuncs->size < sizeof(NPPluginFuncs))
      return NPERR_INVALID_FUNCTABLE_ERROR;
    // Major version in the high byte, minor in the low one: (0 << 8) | 27 gives 27.
    pluginFuncs->version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    pluginFuncs->newp = NewInstance;
    pluginFuncs->destroy = DestroyInstance;
    pluginFuncs->setwindow = SetWindow;
    pluginFuncs->newstream = NewStream;
    pluginFuncs->destroystream = DestroyStream;
    pluginFuncs->asfile = StreamAsFile;
    pluginFuncs->writeready = WriteReady;
    pluginFuncs->write = Write;
    pluginFuncs->print = Print;
    pluginFuncs->event = HandleEvent;
    pluginFuncs->urlnotify = UrlNotify;
    pluginFuncs->getvalue = GetInstanceValue;
    pluginFuncs->setvalue = SetInstanceValue;
    // The entries after setvalue, from gotfocus to getsiteswithdata, are not assigned and keep
    // what the browser put there.
    pluginFuncs->javaClass = nullptr;
    return NPERR_NO_ERROR;
  });
}

NPError Initialize(NPNetscapeFuncs* browserFuncs) {
  return Firewall([&] {
    if (!browserFuncs) return NPERR_INVALID_FUNCTABLE_ERROR;
    // Only the major version is compared. Version 27 gives 27 >> 8 = 0 and passes; 256 gives 1 and
    // is refused.
    if ((browserFuncs->version >> 8) > NP_VERSION_MAJOR) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    // SetBrowserFuncs copies the whole structure, so a shorter table would be read past its end.
    // From a longer table only the part declared here is copied.
    if (browserFuncs->size < sizeof(NPNetscapeFuncs)) return NPERR_INVALID_FUNCTABLE_ERROR;
    SetBrowserFuncs(*browserFuncs);
    return NPERR_NO_ERROR;
  });
}

}  // namespace
}  // namespace npapi

// The exports stay global and unmangled: browsers look them up by these names.
extern "C" {

NPError NP_EXPORT_CALL NP_GetEntryPoints(NPPluginFuncs* pluginFuncs) {
  return npapi::FillPluginFuncs(pluginFuncs);
}

// Shares no state with NP_GetEntryPoints, so the two may be called in either order.
NPError NP_EXPORT_CALL NP_Initialize(NPNetscapeFuncs* browserFuncs) {
  return npapi::Initialize(browserFuncs);
}

NPError NP_EXPORT_CALL NP_Shutdown(void) { return NPERR_NO_ERROR; }

const char* NP_EXPORT_CALL NP_GetMIMEDescription(void) { return npapi::kMimeDescription; }

}  // extern "C"
