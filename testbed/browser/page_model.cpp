/*
 * Implements the page a plugin works with: interned identifiers, reference-counted script objects
 * with named properties, and a very small script evaluator. Plugin calls come in through
 * g_hostClass, whose functions turn an identifier into its name and look that up in the object's
 * property map. Property values are copied on the way in and out, and references end in
 * ReleaseAnyObject, which deallocates at zero, so an object shared by page and plugin lives until
 * both have let go. The identifier tables and the set of live plugin objects are shared by the
 * whole process.
 */
#include "testbed/browser/page_model.h"

#include "common/text_trim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace testbed {
namespace {

// An integer identifier has an empty name, and a string identifier has the number 0.
struct Identifier {
  bool isString;
  std::string name;
  int32_t number;
};

// An NPIdentifier is the address of a record in these tables. Records are not removed, so a name
// keeps one pointer for the whole run and identifiers can be compared as pointers.
std::map<std::string, std::unique_ptr<Identifier>>& StringIds() {
  static std::map<std::string, std::unique_ptr<Identifier>> ids;
  return ids;
}

std::map<int32_t, std::unique_ptr<Identifier>>& IntIds() {
  static std::map<int32_t, std::unique_ptr<Identifier>> ids;
  return ids;
}

HostObject* AsHost(NPObject* object) { return static_cast<HostObject*>(object); }

// Gives up one owned value. The reset to void keeps it from being released twice.
void ReleaseValue(NPVariant& value) {
  if (value.type == NPVariantType_String) {
    std::free(const_cast<NPUTF8*>(value.value.stringValue.UTF8Characters));
  } else if (value.type == NPVariantType_Object) {
    ReleaseAnyObject(value.value.objectValue);
  }
  VOID_TO_NPVARIANT(value);
}

NPObject* Allocate(NPP, NPClass*) { return new HostObject(); }

// Runs when the last reference goes. Releasing the properties can set off further deallocations,
// including those of plugin objects stored on the page.
void Deallocate(NPObject* object) {
  HostObject* host = AsHost(object);
  for (auto& entry : host->properties) ReleaseValue(entry.second);
  delete host;
}

bool HasProperty(NPObject* object, NPIdentifier name) {
  return AsHost(object)->properties.count(IdentifierName(name)) != 0;
}

bool GetProperty(NPObject* object, NPIdentifier name, NPVariant* result) {
  HostObject* host = AsHost(object);
  auto found = host->properties.find(IdentifierName(name));
  if (found == host->properties.end()) {
    VOID_TO_NPVARIANT(*result);
    return true;  // undefined, as a script would read it
  }
  *result = CopyVariant(found->second);
  return true;
}

bool SetProperty(NPObject* object, NPIdentifier name, const NPVariant* value) {
  if (!IdentifierIsString(name)) return false;
  HostObject* host = AsHost(object);
  // Copied before the old value is released: if a property is assigned its own value, releasing
  // first could destroy what is about to be copied.
  NPVariant copy = CopyVariant(*value);
  auto found = host->properties.find(IdentifierName(name));
  if (found != host->properties.end()) {
    ReleaseValue(found->second);
    found->second = copy;
  } else {
    host->properties.emplace(IdentifierName(name), copy);
  }
  return true;
}

bool RemoveProperty(NPObject* object, NPIdentifier name) {
  HostObject* host = AsHost(object);
  auto found = host->properties.find(IdentifierName(name));
  if (found == host->properties.end()) return false;
  ReleaseValue(found->second);
  host->properties.erase(found);
  return true;
}

// The null entries mean that page objects have no methods and cannot be called, so users of a
// class have to test its functions before calling them.
NPClass g_hostClass = {NP_CLASS_STRUCT_VERSION, Allocate, Deallocate, nullptr, nullptr, nullptr,
                       nullptr, HasProperty, GetProperty, SetProperty, RemoveProperty,
                       nullptr, nullptr};

NPVariant StringVariant(const std::string& text) {
  // Allocated with malloc to match the std::free in ReleaseValue. The terminator is copied but not
  // counted: "abc" takes 4 bytes and reports a length of 3.
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  NPVariant value;
  STRINGN_TO_NPVARIANT(copy, static_cast<uint32_t>(text.size()), value);
  return value;
}

// Takes over the value without copying it and releases the one it replaces.
void SetOwned(HostObject* owner, const std::string& name, NPVariant value) {
  auto found = owner->properties.find(name);
  if (found != owner->properties.end()) ReleaseValue(found->second);
  owner->properties[name] = value;
}

void SetObject(HostObject* owner, const std::string& name, HostObject* object) {
  NPVariant value;
  OBJECT_TO_NPVARIANT(object, value);
  SetOwned(owner, name, value);  // takes over the caller's reference
}

// Script text in one of the two quote forms; false for anything else.
bool QuotedText(const std::string& term, std::string* text) {
  // A lone quote is refused. Escapes are not interpreted, and the text may contain the other quote
  // character but not its own: 'a"b' is accepted, 'a'b' is not.
  if (term.size() < 2) return false;
  char quote = term.front();
  if ((quote != '\'' && quote != '"') || term.back() != quote) return false;
  *text = term.substr(1, term.size() - 2);
  return text->find(quote) == std::string::npos;
}

using common::Trim;

// Splits at '+' outside quotes.
std::vector<std::string> SplitTerms(const std::string& expression) {
  // For 'a+b' + this the terms are 'a+b' and this; quotes stay on for QuotedText to check. An
  // empty expression gives one empty term, which Evaluate refuses.
  std::vector<std::string> terms;
  std::string current;
  char quote = 0;
  for (char c : expression) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '+') {
      terms.push_back(Trim(current));
      current.clear();
      continue;
    }
    current += c;
  }
  terms.push_back(Trim(current));
  return terms;
}

std::string ObjectText(NPObject* object) {
  if (IsHostObject(object)) {
    const std::string& kind = AsHost(object)->kind;
    if (kind == "document") return "[object HTMLDocument]";
    if (kind == "window") return "[object Window]";
    return "[object Object]";
  }
  return "[object Plugin]";
}

}  // namespace

// Serves page and plugin objects alike. The object leaves the live set before it is deallocated,
// as its pointer is worthless afterwards. A class without a deallocate function implies memory
// from malloc.
void ReleaseAnyObject(NPObject* object) {
  if (!object || object->referenceCount == 0) return;
  if (--object->referenceCount > 0) return;
  LivePluginObjects().erase(object);
  if (object->_class && object->_class->deallocate)
    object->_class->deallocate(object);
  else
    std::free(object);
}

std::set<NPObject*>& LivePluginObjects() {
  static std::set<NPObject*> objects;
  return objects;
}

NPIdentifier InternString(const char* name) {
  auto& ids = StringIds();
  auto found = ids.find(name);
  if (found != ids.end()) return found->second.get();
  auto record = std::make_unique<Identifier>(Identifier{true, name, 0});
  NPIdentifier id = record.get();
  ids.emplace(name, std::move(record));
  return id;
}

// Integers have their own table, so 42 and "42" are different identifiers.
NPIdentifier InternInt(int32_t value) {
  auto& ids = IntIds();
  auto found = ids.find(value);
  if (found != ids.end()) return found->second.get();
  auto record = std::make_unique<Identifier>(Identifier{false, std::string(), value});
  NPIdentifier id = record.get();
  ids.emplace(value, std::move(record));
  return id;
}

bool IdentifierIsString(NPIdentifier id) {
  return id && static_cast<Identifier*>(id)->isString;
}

const std::string& IdentifierName(NPIdentifier id) {
  // Shared by null and integer identifiers, so the returned reference stays valid for them too.
  static const std::string empty;
  return IdentifierIsString(id) ? static_cast<Identifier*>(id)->name : empty;
}

int32_t IdentifierInt(NPIdentifier id) {
  return id ? static_cast<Identifier*>(id)->number : 0;
}

NPClass* HostObjectClass() { return &g_hostClass; }

HostObject* NewHostObject(const char* kind) {
  HostObject* object = new HostObject();
  object->_class = &g_hostClass;
  object->referenceCount = 1;
  object->kind = kind;
  return object;
}

bool IsHostObject(const NPObject* object) { return object && object->_class == &g_hostClass; }

// The caller owns the result. Text is duplicated, an object is shared with one more reference, and
// a string without characters becomes an empty one.
NPVariant CopyVariant(const NPVariant& value) {
  if (value.type == NPVariantType_String) {
    const NPString& text = value.value.stringValue;
    return StringVariant(std::string(text.UTF8Characters ? text.UTF8Characters : "",
                                     text.UTF8Characters ? text.UTF8Length : 0));
  }
  if (value.type == NPVariantType_Object && value.value.objectValue)
    ++value.value.objectValue->referenceCount;
  return value;
}

std::string DescribeVariant(const NPVariant& value) {
  char number[64];
  switch (value.type) {
    case NPVariantType_Void:
      return "void";
    case NPVariantType_Null:
      return "null";
    case NPVariantType_Bool:
      return value.value.boolValue ? "bool:true" : "bool:false";
    case NPVariantType_Int32:
      std::snprintf(number, sizeof number, "int:%d", static_cast<int>(value.value.intValue));
      return number;
    case NPVariantType_Double:
      // Six significant digits are kept: 1234567.0 prints as double:1.23457e+06.
      std::snprintf(number, sizeof number, "double:%g", value.value.doubleValue);
      return number;
    case NPVariantType_String:
      return "string:\"" +
             std::string(value.value.stringValue.UTF8Characters,
                         value.value.stringValue.UTF8Length) +
             "\"";
    case NPVariantType_Object:
      if (IsHostObject(value.value.objectValue))
        return "object:" + AsHost(value.value.objectValue)->kind;
      return "object:plugin";
  }
  return "unknown";
}

Page::Page() {
  window_ = NewHostObject("window");
  SetObject(window_, "document", NewHostObject("document"));
  SetObject(window_, "location", NewHostObject("location"));
}

// Drops the page's own reference to each element and to the window; the window's properties go
// with it when that was the last one. Objects still referenced by a plugin outlive the page.
Page::~Page() {
  for (auto& entry : elements_) {
    NPVariant value;
    OBJECT_TO_NPVARIANT(entry.second, value);
    ReleaseValue(value);
  }
  NPVariant value;
  OBJECT_TO_NPVARIANT(window_, value);
  ReleaseValue(value);
}

void Page::SetLocation(const std::string& href, const std::string& origin, bool withOrigin) {
  // A new object replaces the old one, so a plugin that kept the earlier location goes on reading
  // the earlier address.
  HostObject* location = NewHostObject("location");
  SetOwned(location, "href", StringVariant(href));
  if (withOrigin) SetOwned(location, "origin", StringVariant(origin));
  SetObject(window_, "location", location);
}

void Page::AddElement(const std::string& id) {
  // Adding a known id again keeps the element and its text.
  if (!elements_.count(id)) elements_[id] = NewHostObject("element");
}

void Page::RemoveDocument() { RemoveProperty(window_, InternString("document")); }

HostObject* Page::Element(const std::string& id) {
  auto found = elements_.find(id);
  return found == elements_.end() ? nullptr : found->second;
}

// Accepts a single form of statement, an assignment to an element's innerHTML, and returns false
// for anything else. With a plugin object as this, document.getElementById('log').innerHTML += 'a'
// + this; finds the id log, sees "+=", splits the rest into two terms and appends a[object
// Plugin].
bool Page::Evaluate(NPObject* thisObject, const std::string& script) {
  if (!window_->properties.count("document")) return false;
  std::string statement = Trim(script);
  if (!statement.empty() && statement.back() == ';') statement.pop_back();
  const std::string prefix = "document.getElementById(";
  if (statement.compare(0, prefix.size(), prefix) != 0) return false;
  size_t close = statement.find(')', prefix.size());
  if (close == std::string::npos) return false;
  std::string id;
  if (!QuotedText(Trim(statement.substr(prefix.size(), close - prefix.size())), &id)) return false;

  std::string rest = Trim(statement.substr(close + 1));
  const std::string member = ".innerHTML";
  if (rest.compare(0, member.size(), member) != 0) return false;
  rest = Trim(rest.substr(member.size()));
  bool append = rest.compare(0, 2, "+=") == 0;
  // A comparison such as == 'x' passes this test, but its second '=' stays in the first term,
  // which is then refused.
  if (!append && (rest.empty() || rest[0] != '=')) return false;
  std::string expression = rest.substr(append ? 2 : 1);

  std::string text;
  for (const std::string& term : SplitTerms(expression)) {
    std::string piece;
    if (term == "this") {
      text += ObjectText(thisObject);
    } else if (QuotedText(term, &piece)) {
      text += piece;
    } else {
      return false;
    }
  }
  // Looked up after all terms have been accepted, so a refused statement leaves the element
  // unchanged.
  HostObject* element = Element(id);
  if (!element) return false;  // getElementById gave null: the statement throws
  element->innerHTML = append ? element->innerHTML + text : text;
  return true;
}

}  // namespace testbed
