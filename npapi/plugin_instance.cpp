/*
 * Connects one embedded element to the browser: it publishes the creation properties on the page's
 * window, subclasses the plugin window and reads the page's origin for the calls that need it.
 * RunCreationSteps stores the page's window object, through which PageOrigin later reads the
 * location, so it has to run first. SetWindow and RestoreWindow form a pair around one window, and
 * the destructor gives back both the window and the object references.
 */
#include "npapi/plugin_instance.h"

#include "npapi/browser_funcs.h"
#include "common/settings/page_origin.h"
#include "npapi/scriptable_object.h"
#include "common/settings/install_settings.h"

namespace npapi {
namespace {

const char kModuleFileName[] = "NPZarnGameWebPlugin.dll";

// Evaluated with the document as its object, so this refers to the document. On a page without the
// "result" element the script fails, and the creation steps after it still run.
const char kParagraphScript[] =
    "document.getElementById('result').innerHTML += '<p>' + 'NPN_Evaluate() test, document = ' "
    "+ this + '</p>';";

// window.location.<name> as text; empty when the page has no such value.
std::string LocationValue(NPP npp, NPObject* pageWindow, const char* name) {
  NPVariant location;
  if (!npapi::GetProperty(npp, pageWindow, "location", &location)) return {};
  std::string text;
  if (location.type == NPVariantType_Object) {
    NPVariant value;
    if (npapi::GetProperty(npp, location.value.objectValue, name, &value)) {
      // Held as a std::string before the variant is released, so the text outlives the browser's
      // value.
      text = npapi::VariantText(value);
      npapi::ReleaseVariantValue(&value);
    }
  }
  npapi::ReleaseVariantValue(&location);
  return text;
}

}  // namespace

PluginInstance::PluginInstance(NPP npp) : npp_(npp) {
  plugin_core::PluginOptions options;
  options.kind = plugin_core::PluginKind::Npapi;
  options.moduleFileName = kModuleFileName;
  state_.Configure(options);
}

PluginInstance::~PluginInstance() {
  RestoreWindow();
  // Only this instance's updater and game: other pages keep theirs.
  state_.StopCompanions();
  // The page can hold this object longer than the instance lives. Invalidate clears its npp_, so
  // later GameStart and ResetSize calls find no instance and fail.
  if (scriptable_) {
    static_cast<ScriptablePluginObjectBase*>(scriptable_)->Invalidate();
    npapi::ReleaseObject(scriptable_);
  }
  npapi::ReleaseObject(pageWindow_);
}

PluginInstance* PluginInstance::From(NPP npp) {
  return npp ? static_cast<PluginInstance*>(npp->pdata) : nullptr;
}

void PluginInstance::RunCreationSteps() {
  NPObject* pageWindow = nullptr;
  if (npapi::GetValue(npp_, NPNVWindowNPObject, &pageWindow) != NPERR_NO_ERROR || !pageWindow)
    return;
  // This reference is kept for the instance's life and released in the destructor.
  pageWindow_ = pageWindow;

  NPVariant number;
  INT32_TO_NPVARIANT(46, number);
  npapi::SetProperty(npp_, pageWindow_, "foof", number);

  NPVariant document;
  if (npapi::GetProperty(npp_, pageWindow_, "document", &document) &&
      document.type == NPVariantType_Object) {
    npapi::SetProperty(npp_, pageWindow_, "plugindoc", document);
    NPVariant ignored;
    if (npapi::Evaluate(npp_, document.value.objectValue, kParagraphScript, &ignored))
      npapi::ReleaseVariantValue(&ignored);
  }
  npapi::ReleaseVariantValue(&document);

  if (NPObject* object = ScriptablePluginObject::Create(npp_)) {
    NPVariant value;
    OBJECT_TO_NPVARIANT(object, value);
    npapi::SetProperty(npp_, pageWindow_, "pluginobj", value);
    npapi::ReleaseObject(object);  // the page keeps it through pluginobj
  }
}

NPError PluginInstance::SetWindow(const NPWindow* window) {
  if (!window) return NPERR_GENERIC_ERROR;
  if (initialised_ || !window->window) return NPERR_NO_ERROR;
  HWND hwnd = static_cast<HWND>(window->window);
  LONG_PTR previous = SetWindowLongPtrA(
      hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&plugin_core::PluginWindowProc));
  // Nothing has been stored at this point, so a later SetWindow can still take a window over.
  if (!previous) return NPERR_GENERIC_ERROR;  // not a window of this process
  previousProc_ = reinterpret_cast<WNDPROC>(previous);
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  window_ = hwnd;
  initialised_ = true;
  state_.AttachWindow(hwnd);
  return NPERR_NO_ERROR;
}

void PluginInstance::RestoreWindow() {
  if (!window_) return;
  state_.DetachWindow();
  // The browser may have destroyed the window already, and then there is nothing to restore.
  if (IsWindow(window_)) {
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_));
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
  }
  window_ = nullptr;
  initialised_ = false;
}

NPObject* PluginInstance::ScriptableObject() {
  // A separate object from the one published as pluginobj; the member keeps its own reference
  // until the destructor.
  if (!scriptable_) scriptable_ = ScriptablePluginObject::Create(npp_);
  return npapi::RetainObject(scriptable_);
}

std::string PluginInstance::PageOrigin() const {
  std::string origin = LocationValue(npp_, pageWindow_, "origin");
  if (!origin.empty()) {
    std::string normal;
    // A reported origin that cannot be normalised gives an empty result; href is not tried then.
    return common::NormalizeOrigin(origin, &normal) ? normal : std::string();
  }
  return common::OriginFromUrl(LocationValue(npp_, pageWindow_, "href"));
}

}  // namespace npapi
