// The stand-in browser's page: a window object with document, location and any
// properties the plugin sets, a document with elements found by id, and the tiny
// script evaluator that the plugin's creation steps need.
//
// Contract: one thread (the stand-in's main thread). Host objects are NPObjects
// counted like any other; the page owns one reference on each of its objects.
#pragma once
#include <map>
#include <set>
#include <string>

#include "npapi/np_interface.h"

namespace testbed {

// Interned identifiers: equal names give equal identifiers, as in a browser.
NPIdentifier InternString(const char* name);
NPIdentifier InternInt(int32_t value);
bool IdentifierIsString(NPIdentifier id);
const std::string& IdentifierName(NPIdentifier id);  // empty for integer identifiers
int32_t IdentifierInt(NPIdentifier id);

// An object of the page. Properties hold their own copies of strings and their
// own references on objects.
struct HostObject : NPObject {
  std::string kind;  // "window", "document", "location", "element"
  std::map<std::string, NPVariant> properties;
  std::string innerHTML;  // elements only
};

// Reference counting shared by the page and the browser functions: the last release
// deallocates through the object's class. Objects of the plugin's classes are listed
// while they are allocated, so a test can see leaks and a destroy can invalidate them.
void ReleaseAnyObject(NPObject* object);
std::set<NPObject*>& LivePluginObjects();

// The class shared by every host object.
NPClass* HostObjectClass();
HostObject* NewHostObject(const char* kind);
bool IsHostObject(const NPObject* object);

class Page {
 public:
  Page();
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Address of the page; with `withOrigin` false, location has only "href".
  void SetLocation(const std::string& href, const std::string& origin, bool withOrigin);
  void AddElement(const std::string& id);
  void RemoveDocument();

  HostObject* window() { return window_; }
  HostObject* Element(const std::string& id);

  // Runs `script` with `thisObject` as `this`. Understands one statement form:
  //   document.getElementById('<id>').innerHTML (= | +=) <term> (+ <term>)* [;]
  // where a term is a quoted string or `this`. False for anything else, or when the
  // document or the element is missing.
  bool Evaluate(NPObject* thisObject, const std::string& script);

 private:
  HostObject* window_;
  std::map<std::string, HostObject*> elements_;
};

// Copies a variant as the page keeps it: strings duplicated, objects retained.
NPVariant CopyVariant(const NPVariant& value);
// Text form used in the stand-in's report lines.
std::string DescribeVariant(const NPVariant& value);

}  // namespace testbed
