/*
 * Keeps one process-wide copy of the browser's function table and sends each browser call through
 * it. The copy starts zeroed and is zeroed again by ClearBrowserFuncs, so a null test on the entry
 * about to be called covers both a missing function and a table that is not set. Property access
 * first turns the name into an identifier, and string results are built in the browser's own
 * memory.
 */
#include "npapi/browser_funcs.h"

#include <cstring>

namespace npapi {
namespace {
NPNetscapeFuncs g_browser = {};
}

void SetBrowserFuncs(const NPNetscapeFuncs& funcs) { g_browser = funcs; }
void ClearBrowserFuncs() { g_browser = NPNetscapeFuncs{}; }

NPError GetValue(NPP npp, NPNVariable variable, void* value) {
  if (!g_browser.getvalue) return NPERR_GENERIC_ERROR;
  return g_browser.getvalue(npp, variable, value);
}

NPIdentifier GetStringIdentifier(const char* name) {
  return g_browser.getstringidentifier ? g_browser.getstringidentifier(name) : nullptr;
}

NPObject* CreateObject(NPP npp, NPClass* objectClass) {
  return g_browser.createobject ? g_browser.createobject(npp, objectClass) : nullptr;
}

NPObject* RetainObject(NPObject* object) {
  // Without a retain function the same pointer comes back and its count is unchanged.
  if (!object || !g_browser.retainobject) return object;
  return g_browser.retainobject(object);
}

void ReleaseObject(NPObject* object) {
  if (object && g_browser.releaseobject) g_browser.releaseobject(object);
}

bool GetProperty(NPP npp, NPObject* object, const char* name, NPVariant* result) {
  // The result is made void before any check, so a caller that gets false never reads an
  // uninitialized variant.
  VOID_TO_NPVARIANT(*result);
  NPIdentifier id = GetStringIdentifier(name);
  if (!object || !id || !g_browser.getproperty) return false;
  return g_browser.getproperty(npp, object, id, result);
}

bool SetProperty(NPP npp, NPObject* object, const char* name, const NPVariant& value) {
  NPIdentifier id = GetStringIdentifier(name);
  if (!object || !id || !g_browser.setproperty) return false;
  return g_browser.setproperty(npp, object, id, &value);
}

bool Evaluate(NPP npp, NPObject* object, const char* script, NPVariant* result) {
  VOID_TO_NPVARIANT(*result);
  if (!object || !g_browser.evaluate) return false;
  // The length leaves out the terminator: "a+b" is passed as 3 bytes.
  NPString text = {script, static_cast<uint32_t>(std::strlen(script))};
  return g_browser.evaluate(npp, object, &text, result);
}

void ReleaseVariantValue(NPVariant* variant) {
  if (g_browser.releasevariantvalue) g_browser.releasevariantvalue(variant);
  // Voiding the variant drops the stale pointer, so a repeated release finds no value to free.
  VOID_TO_NPVARIANT(*variant);
}

void SetException(NPObject* object, const char* message) {
  if (g_browser.setexception) g_browser.setexception(object, message);
}

bool MakeStringVariant(const char* text, size_t length, NPVariant* result) {
  VOID_TO_NPVARIANT(*result);
  if (!g_browser.memalloc) return false;
  // One byte more than needed: some browsers read the text as NUL-terminated.
  char* copy = static_cast<char*>(g_browser.memalloc(static_cast<uint32_t>(length + 1)));
  if (!copy) return false;
  // For length 0 the text is not read; one byte is still allocated, so the result points at "".
  if (length) std::memcpy(copy, text, length);
  copy[length] = '\0';
  STRINGN_TO_NPVARIANT(copy, static_cast<uint32_t>(length), *result);
  return true;
}

bool MakeStringVariant(const char* text, NPVariant* result) {
  return MakeStringVariant(text, std::strlen(text), result);
}

std::string VariantText(const NPVariant& variant) {
  if (variant.type != NPVariantType_String || !variant.value.stringValue.UTF8Characters) return {};
  return std::string(variant.value.stringValue.UTF8Characters,
                     variant.value.stringValue.UTF8Length);
}

}  // namespace npapi
