// Browser stand-in: loads a plugin DLL and drives it as a browser would, from a
// small script of commands, one per line (or from the command line with -c).
// Each command prints one report line on stdout. Usage:
//   browser_standin SCRIPT-FILE
//   browser_standin -c "COMMAND" "COMMAND" ...
//
// Commands ('#' starts a comment; "double quotes" group words):
//   load PATH                       LoadLibrary and the four exports
//   entrypoints [SIZE|null]         NP_GetEntryPoints with a table of SIZE bytes
//   initialize [SIZE|null] [VER]    NP_Initialize with the browser table
//   mime                            NP_GetMIMEDescription
//   page HREF [noorigin]            the page address (window.location)
//   element ID | nodocument         page content
//   new [MIME] [NAME=VALUE...]      NPP_New
//   window [W H] | setwindow-null   a new real child window, NPP_SetWindow
//   scriptable                      NPP_GetValue(scriptable object) as "embed"
//   getvalue N                      NPP_GetValue(N) for string values
//   call OBJ METHOD [ARG...]        script call; OBJ is embed, window, window.NAME
//   calldefault OBJ [ARG...]        the object called as a function
//   get OBJ NAME | set OBJ NAME ARG script property access
//       ARG: s:TEXT i:N d:X b:true|false null void o:OBJ
//   html ID                         innerHTML of an element
//   wndproc [I]                     whose procedure window I runs: standin | other
//   userdata [I]                    whether window I carries user data
//   watch                           record protocol messages to window 0
//   wait-message MSG MS             pump until MSG arrived (prints its sender)
//   count MSG                       how often MSG arrived since watch
//   send|post MSG W L               a message to window 0
//   pump MS                         run the message loop for MS milliseconds
//   destroy | shutdown | refs       NPP_Destroy, NP_Shutdown, reference counts
//   instance N                      later commands drive plugin instance N (0 or 1)
//   wait-processes NAME N MS        pump until at most N processes NAME run
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/win_handle.h"
#include "testbed/browser/browser_host.h"

namespace testbed {
namespace {

const char kTopClass[] = "ZarnBrowserStandin";
const char kAreaClass[] = "ZarnBrowserPluginArea";

// Everything known about the loaded plugin. The commands fill it in stages: load sets the module
// and the four exports, entrypoints sets funcs, initialize sets browserFuncs, and new, scriptable
// and window fill the slots and handles. The export pointers point into the module, so they are
// usable only while it stays loaded.
struct Plugin {
  common::ScopedModule module;
  NP_GetEntryPointsFunc getEntryPoints = nullptr;
  NP_InitializeFunc initialize = nullptr;
  NP_ShutdownFunc shutdown = nullptr;
  NP_GetMIMEDescriptionFunc mimeDescription = nullptr;
  NPPluginFuncs funcs = {};
  // Kept here and not on Initialize's stack, because the plugin receives its address and Call and
  // Set go on using the same table afterwards.
  NPNetscapeFuncs browserFuncs = {};
  // Set by a successful NP_Initialize and cleared by Shutdown. CloseBrowser reads it so that
  // NP_Shutdown is not called again after a script has already done so.
  bool initialised = false;
  bool instanceAlive[kInstanceSlots] = {};
  // One owned reference per slot, obtained by Scriptable and given up by Destroy, CloseBrowser or
  // the next Scriptable. Null when the plugin gave no object.
  NPObject* embed[kInstanceSlots] = {};
  // The index in this list is the window number that scripts use. Handles are only appended, even
  // when NPP_SetWindow fails, so a number keeps its meaning for the whole run.
  std::vector<HWND> windows;
  WNDPROC watchedProc = nullptr;
};

struct Recorded {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

Plugin g_plugin;
// Filled by WatchProc and not emptied during a run, so counts cover everything recorded so far,
// and WaitMessage can succeed on a message that arrived before it was called.
std::vector<Recorded> g_recorded;

// Flushes after each line, so what was reported stays readable even if plugin code later brings
// the process down.
void Report(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Num(long long value) { return std::to_string(value); }

// Adds nothing to the default handling; its address is what counts. WndProc compares a window's
// current procedure with it to tell whether something else has been installed.
LRESULT CALLBACK AreaProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK TopProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// Sits on top of whatever procedure window 0 runs and records the protocol messages.
LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Both ends are included: 2525 and 2541 are recorded, 2542 is not. Recording does not consume
  // the message, which still reaches the procedure below.
  if (message >= 2525 && message <= 2541) g_recorded.push_back({message, wParam, lParam});
  return CallWindowProcA(g_plugin.watchedProc, window, message, wParam, lParam);
}

// Registers both window classes and creates the visible parent. This has to succeed before the
// first command runs, since Window creates its children from kAreaClass inside topWindow.
bool CreateTopWindow() {
  WNDCLASSA top = {};
  top.lpfnWndProc = TopProc;
  top.hInstance = GetModuleHandleA(nullptr);
  top.lpszClassName = kTopClass;
  top.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  WNDCLASSA area = top;
  area.lpfnWndProc = AreaProc;
  area.lpszClassName = kAreaClass;
  if (!RegisterClassA(&top) || !RegisterClassA(&area)) return false;
  Host().topWindow = CreateWindowExA(0, kTopClass, "Browser stand-in", WS_OVERLAPPEDWINDOW,
                                     0, 0, 1024, 768, nullptr, nullptr, top.hInstance, nullptr);
  if (!Host().topWindow) return false;
  // Shown without being activated, so the window does not take the keyboard focus.
  ShowWindow(Host().topWindow, SW_SHOWNOACTIVATE);
  return true;
}

// Dispatches everything queued, tests done, then sleeps until the next message or the end of the
// time. With 0 milliseconds it still drains the queue and tests done once. The condition is tested
// only after a wake-up, so a change that brings no message is noticed at the next message or at
// the last check.
void Pump(DWORD milliseconds, bool (*done)() = nullptr) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (done && done()) return;
    // Unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFFF0 and a
    // present value of 0x10 give 32.
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) return;
    // Waits on the message queue alone, and only for the time that is left. Without this the loop
    // would spin.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
  }
}

// ---- words, arguments, objects ----

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // inWord is kept apart from the text so that "" counts as an empty word. Quotes may open in the
  // middle of a word: s:"a b" gives the single word s:a b.
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // Only a quote or another backslash can be escaped, and only inside quotes. Other
      // backslashes are kept, so a quoted Windows path needs no doubling between ordinary names.
      if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        word += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '"') {
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // Takes the last word when the line ends without a blank. A quote left open ends here too, with
  // the text gathered so far.
  if (inWord) words.push_back(word);
  return words;
}

// A script object by name, with one reference for the caller; null when unknown.
NPObject* ResolveObject(const std::string& name) {
  // This is the current instance's object, so the same name can mean another object after the
  // instance command.
  if (name == "embed") {
    if (g_plugin.embed[Host().current]) ++g_plugin.embed[Host().current]->referenceCount;
    return g_plugin.embed[Host().current];
  }
  if (!Host().page) return nullptr;
  HostObject* window = Host().page->window();
  if (name == "window") {
    ++window->referenceCount;
    return window;
  }
  if (name.compare(0, 7, "window.") != 0) return nullptr;
  // Skips the 7 characters of "window." and looks up one level only: window.a.b asks for a
  // property called "a.b".
  auto found = window->properties.find(name.substr(7));
  if (found == window->properties.end() || found->second.type != NPVariantType_Object)
    return nullptr;
  NPObject* object = found->second.value.objectValue;
  ++object->referenceCount;
  return object;
}

// The stand-in's own copy of a script argument (strings point into `storage`).
bool ParseArgument(const std::string& text, std::string& storage, NPVariant* value) {
  // False means an unknown prefix or object, and the value is then left unset. Strings and objects
  // are lent to the value, so the caller releases neither.
  if (text == "null") {
    NULL_TO_NPVARIANT(*value);
  } else if (text == "void") {
    VOID_TO_NPVARIANT(*value);
  } else if (text.compare(0, 2, "s:") == 0) {
    storage = text.substr(2);
    STRINGN_TO_NPVARIANT(storage.c_str(), static_cast<uint32_t>(storage.size()), *value);
  } else if (text.compare(0, 2, "i:") == 0) {
    // Text that is no number gives 0. strtol clamps to the range of long, which has 32 bits on
    // Windows, so i:3000000000 becomes 2147483647.
    INT32_TO_NPVARIANT(static_cast<int32_t>(std::strtol(text.c_str() + 2, nullptr, 10)), *value);
  } else if (text.compare(0, 2, "d:") == 0) {
    DOUBLE_TO_NPVARIANT(std::strtod(text.c_str() + 2, nullptr), *value);
  } else if (text.compare(0, 2, "b:") == 0) {
    // Anything but exactly b:true, such as b:1, means false.
    BOOLEAN_TO_NPVARIANT(text == "b:true", *value);
  } else if (text.compare(0, 2, "o:") == 0) {
    NPObject* object = ResolveObject(text.substr(2));
    if (!object) return false;
    --object->referenceCount;  // the page still holds it for the call's duration
    OBJECT_TO_NPVARIANT(object, *value);
  } else {
    return false;
  }
  return true;
}

// Parsed arguments together with the text they point into. String values refer to characters held
// by storage, so the two have to stay together. Moving the struct keeps the vector elements in
// place, whereas a copy would still point at the original's text.
struct Arguments {
  std::vector<std::string> storage;
  std::vector<NPVariant> values;
  // Once this is false the values must not be passed on, because the entry of a rejected word was
  // not filled in.
  bool ok = true;
};

Arguments ParseArguments(const std::vector<std::string>& words, size_t first) {
  Arguments args;
  // Reserved up front because growth would move the strings, and a short string may keep its
  // characters inside the object, so pointers taken earlier would dangle. The word count is an
  // upper limit: 5 words with first at 3 give 2 arguments.
  args.storage.reserve(words.size());
  for (size_t i = first; i < words.size(); ++i) {
    args.storage.emplace_back();
    NPVariant value;
    if (!ParseArgument(words[i], args.storage.back(), &value)) args.ok = false;
    args.values.push_back(value);
  }
  return args;
}

// Gives up what a successful call handed over. A string goes to std::free and so has to come from
// the matching allocator; an object loses one reference. The reset to void makes a second call do
// nothing.
void ReleaseResult(NPVariant* result) {
  if (result->type == NPVariantType_String)
    std::free(const_cast<NPUTF8*>(result->value.stringValue.UTF8Characters));
  else if (result->type == NPVariantType_Object)
    ReleaseAnyObject(result->value.objectValue);
  VOID_TO_NPVARIANT(*result);
}

// Describes the result before releasing it, because the description reads the string or object.
// The result of a failed call is not touched. Callers clear lastException beforehand, so an old
// message is not reported again. An integer 5 gives "ok int:5".
std::string Outcome(bool ok, NPVariant* result) {
  std::string text = ok ? "ok " + DescribeVariant(*result)
                        : "error " + (Host().lastException.empty() ? std::string("(script error)")
                                                                     : Host().lastException);
  if (ok) ReleaseResult(result);
  return text;
}

// ---- commands ----

void Load(const std::vector<std::string>& w) {
  if (w.size() < 2) return Report("load: usage");
  // Held in a local until the load is known to have worked, so a failed load leaves the previous
  // module and exports in place.
  common::ScopedModule module(LoadLibraryA(w[1].c_str()));
  if (!module) return Report("load: failed " + Num(GetLastError()));
  g_plugin.module = std::move(module);
  g_plugin.getEntryPoints = reinterpret_cast<NP_GetEntryPointsFunc>(
      reinterpret_cast<void*>(GetProcAddress(g_plugin.module.Get(), "NP_GetEntryPoints")));
  g_plugin.initialize = reinterpret_cast<NP_InitializeFunc>(
      reinterpret_cast<void*>(GetProcAddress(g_plugin.module.Get(), "NP_Initialize")));
  g_plugin.shutdown = reinterpret_cast<NP_ShutdownFunc>(
      reinterpret_cast<void*>(GetProcAddress(g_plugin.module.Get(), "NP_Shutdown")));
  g_plugin.mimeDescription = reinterpret_cast<NP_GetMIMEDescriptionFunc>(
      reinterpret_cast<void*>(GetProcAddress(g_plugin.module.Get(), "NP_GetMIMEDescription")));
  // A missing export stays null and is only reported here. The commands test the pointer they need
  // before calling it.
  bool all = g_plugin.getEntryPoints && g_plugin.initialize && g_plugin.shutdown &&
             g_plugin.mimeDescription;
  Report(all ? "load: ok" : "load: missing exports");
}

void EntryPoints(const std::vector<std::string>& w) {
  if (!g_plugin.getEntryPoints) return Report("entrypoints: not loaded");
  if (w.size() > 1 && w[1] == "null") return Report("entrypoints: rc=" + Num(g_plugin.getEntryPoints(nullptr)));
  NPPluginFuncs funcs = {};
  // Only the claimed size changes; the table in memory keeps its full length. This shows how the
  // plugin answers a shorter or longer claim.
  funcs.size = w.size() > 1 ? static_cast<uint16_t>(std::atoi(w[1].c_str())) : sizeof funcs;
  NPError rc = g_plugin.getEntryPoints(&funcs);
  int filled = funcs.newp && funcs.destroy && funcs.setwindow && funcs.newstream &&
               funcs.destroystream && funcs.asfile && funcs.writeready && funcs.write &&
               funcs.print && funcs.event && funcs.urlnotify && funcs.getvalue && funcs.setvalue;
  // A table that came with an error is not adopted, so trying a bad size does not disturb the
  // entry points from an earlier success.
  if (rc == NPERR_NO_ERROR) g_plugin.funcs = funcs;
  Report("entrypoints: rc=" + Num(rc) + " version=" + Num(funcs.version) +
         " filled=" + (filled ? "yes" : "no") + " javaClass=" + (funcs.javaClass ? "set" : "null"));
}

void Initialize(const std::vector<std::string>& w) {
  if (!g_plugin.initialize) return Report("initialize: not loaded");
  if (w.size() > 1 && w[1] == "null") return Report("initialize: rc=" + Num(g_plugin.initialize(nullptr)));
  // Built anew on each call, so a size or version override from an earlier attempt does not carry
  // over.
  g_plugin.browserFuncs = MakeBrowserFuncs();
  if (w.size() > 1) g_plugin.browserFuncs.size = static_cast<uint16_t>(std::atoi(w[1].c_str()));
  if (w.size() > 2)
    g_plugin.browserFuncs.version = static_cast<uint16_t>(std::strtoul(w[2].c_str(), nullptr, 0));
  NPError rc = g_plugin.initialize(&g_plugin.browserFuncs);
  if (rc == NPERR_NO_ERROR) g_plugin.initialised = true;
  Report("initialize: rc=" + Num(rc));
}

// What a browser reports as location.origin for an address.
std::string BrowserOrigin(const std::string& href) {
  size_t scheme = href.find("://");
  if (scheme == std::string::npos) return "null";
  size_t end = href.find_first_of("/?#", scheme + 3);
  return href.substr(0, end);
}

void NewInstance(const std::vector<std::string>& w) {
  if (!g_plugin.funcs.newp) return Report("new: no entry points");
  std::string mime = w.size() > 1 ? w[1] : "application/NPZarnGameWebPlugin";
  std::vector<std::string> names, values;
  for (size_t i = 2; i < w.size(); ++i) {
    // Splits at the first '=' only: a=b=c gives the name a and the value b=c. A word without '='
    // becomes a name with an empty value.
    size_t eq = w[i].find('=');
    names.push_back(w[i].substr(0, eq));
    values.push_back(eq == std::string::npos ? "" : w[i].substr(eq + 1));
  }
  // Pointers are taken only once both lists are complete, since a growing vector can move its
  // strings. They are valid for this call alone, so a plugin that needs the attributes later has
  // to copy them.
  std::vector<char*> argn, argv;
  for (size_t i = 0; i < names.size(); ++i) {
    argn.push_back(&names[i][0]);
    argv.push_back(&values[i][0]);
  }
  *Host().Current() = NPP_t{};
  NPError rc = g_plugin.funcs.newp(&mime[0], Host().Current(), NP_EMBED,
                                   static_cast<int16_t>(names.size()), argn.data(), argv.data(),
                                   nullptr);
  // Tells CloseBrowser whether this slot still needs NPP_Destroy; an instance that failed to start
  // does not get one.
  g_plugin.instanceAlive[Host().current] = rc == NPERR_NO_ERROR;
  Report("new: rc=" + Num(rc));
}

NPError SetWindow(HWND hwnd, uint32_t width, uint32_t height) {
  NPWindow window = {};
  window.window = hwnd;
  window.width = width;
  window.height = height;
  // NPRect runs top, left, bottom, right, so the height comes before the width: a window of 800 by
  // 600 gives {0, 0, 600, 800}.
  window.clipRect = {0, 0, static_cast<uint16_t>(height), static_cast<uint16_t>(width)};
  window.type = NPWindowTypeWindow;
  return g_plugin.funcs.setwindow(Host().Current(), &window);
}

void Window(const std::vector<std::string>& w) {
  if (!g_plugin.funcs.setwindow) return Report("window: no entry points");
  // A size counts only when both numbers are given; "window 300" still makes a window of 800 by
  // 600.
  int width = w.size() > 2 ? std::atoi(w[1].c_str()) : 800;
  int height = w.size() > 2 ? std::atoi(w[2].c_str()) : 600;
  HWND hwnd = CreateWindowExA(0, kAreaClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                              width, height, Host().topWindow, nullptr, GetModuleHandleA(nullptr),
                              nullptr);
  if (!hwnd) return Report("window: cannot create " + Num(GetLastError()));
  g_plugin.windows.push_back(hwnd);
  NPError rc = SetWindow(hwnd, width, height);
  // The handle is printed as a signed 32-bit number, since window handles have only 32 significant
  // bits even in a 64-bit process.
  Report("window " + Num(g_plugin.windows.size() - 1) + ": rc=" + Num(rc) +
         " hwnd=" + Num(static_cast<int32_t>(reinterpret_cast<intptr_t>(hwnd))));
}

// Passes no NPWindow at all, which is a different case from a structure whose window handle is
// null.
void SetWindowNull() {
  if (!g_plugin.funcs.setwindow) return Report("setwindow-null: no entry points");
  Report("setwindow-null: rc=" + Num(g_plugin.funcs.setwindow(Host().Current(), nullptr)));
}

void Scriptable() {
  if (!g_plugin.funcs.getvalue) return Report("scriptable: no entry points");
  NPObject* object = nullptr;
  NPError rc = g_plugin.funcs.getvalue(Host().Current(), NPPVpluginScriptableNPObject, &object);
  // The old reference is dropped only after the new one has been obtained. If the plugin returns
  // the same object with a reference added, its count does not reach zero in between.
  if (g_plugin.embed[Host().current]) ReleaseAnyObject(g_plugin.embed[Host().current]);
  g_plugin.embed[Host().current] = rc == NPERR_NO_ERROR ? object : nullptr;
  Report("scriptable: rc=" + Num(rc) + (object ? " object" : " none"));
}

void GetValueCommand(const std::vector<std::string>& w) {
  if (!g_plugin.funcs.getvalue || w.size() < 2) return Report("getvalue: usage");
  // The plugin writes a char pointer here, so N has to be a variable with a string value. The text
  // is only read, not freed.
  const char* text = nullptr;
  NPError rc = g_plugin.funcs.getvalue(Host().Current(),
                                       static_cast<NPPVariable>(std::atoi(w[1].c_str())), &text);
  Report("getvalue " + w[1] + ": rc=" + Num(rc) + (rc == NPERR_NO_ERROR && text ? " \"" + std::string(text) + "\"" : ""));
}

// Calls through the browser's own function table, so initialize has to come first to fill it. The
// reference taken by ResolveObject keeps the object alive through the call, even if the call makes
// the page or plugin drop theirs.
void Call(const std::vector<std::string>& w, bool asDefault) {
  // Index of the first argument word: "call embed f i:1" has it at 3, while "calldefault embed
  // i:1" names no method and has it at 2.
  size_t first = asDefault ? 2 : 3;
  if (w.size() < first) return Report(w[0] + ": usage");
  std::string label = w[0] + " " + w[1] + (asDefault ? "" : "." + w[2]);
  NPObject* object = ResolveObject(w[1]);
  if (!object) return Report(label + ": no object");
  Arguments args = ParseArguments(w, first);
  if (!args.ok) {
    ReleaseAnyObject(object);
    return Report(label + ": bad argument");
  }
  Host().lastException.clear();
  NPVariant result;
  VOID_TO_NPVARIANT(result);
  bool ok;
  if (asDefault) {
    ok = g_plugin.browserFuncs.invokeDefault(Host().Current(), object, args.values.data(),
                                             static_cast<uint32_t>(args.values.size()), &result);
  } else {
    ok = g_plugin.browserFuncs.invoke(Host().Current(), object, StringIdentifier(w[2].c_str()),
                                      args.values.data(),
                                      static_cast<uint32_t>(args.values.size()), &result);
  }
  Report(label + ": " + Outcome(ok, &result));
  ReleaseAnyObject(object);
}

// Asks the object's class directly and in a fixed order: property, then method, then void, which
// is how a script sees an unknown name. The class functions are optional, so each is tested for
// null before use.
void Get(const std::vector<std::string>& w) {
  if (w.size() < 3) return Report("get: usage");
  std::string label = "get " + w[1] + "." + w[2];
  NPObject* object = ResolveObject(w[1]);
  if (!object) return Report(label + ": no object");
  NPIdentifier name = StringIdentifier(w[2].c_str());
  NPClass* c = object->_class;
  Host().lastException.clear();
  NPVariant result;
  // Starts as void, so a getter that reports success without writing a result is shown as void.
  VOID_TO_NPVARIANT(result);
  if (c->hasProperty && c->hasProperty(object, name)) {
    bool ok = c->getProperty && c->getProperty(object, name, &result);
    Report(label + ": " + Outcome(ok, &result));
  } else if (c->hasMethod && c->hasMethod(object, name)) {
    Report(label + ": ok function");
  } else {
    Report(label + ": ok void");
  }
  ReleaseAnyObject(object);
}

void Set(const std::vector<std::string>& w) {
  if (w.size() < 4) return Report("set: usage");
  std::string label = "set " + w[1] + "." + w[2];
  NPObject* object = ResolveObject(w[1]);
  if (!object) return Report(label + ": no object");
  // Holds the text of a string argument and has to live until setproperty has returned.
  std::string storage;
  NPVariant value;
  if (!ParseArgument(w[3], storage, &value)) {
    ReleaseAnyObject(object);
    return Report(label + ": bad argument");
  }
  bool ok = g_plugin.browserFuncs.setproperty(Host().Current(), object,
                                              StringIdentifier(w[2].c_str()), &value);
  Report(label + (ok ? ": ok" : ": refused"));
  ReleaseAnyObject(object);
}

void Html(const std::vector<std::string>& w) {
  if (w.size() < 2 || !Host().page) return Report("html: usage");
  HostObject* element = Host().page->Element(w[1]);
  // An element with no text prints as an empty pair of quotes, which keeps it apart from an
  // unknown id.
  Report("html " + w[1] + ": " + (element ? "\"" + element->innerHTML + "\"" : "missing"));
}

HWND WindowAt(const std::vector<std::string>& w) {
  // Without an index, or with one that is no number, this means window 0. An index past the end
  // gives null, which the callers report.
  size_t index = w.size() > 1 ? std::strtoul(w[1].c_str(), nullptr, 10) : 0;
  return index < g_plugin.windows.size() ? g_plugin.windows[index] : nullptr;
}

void WndProc(const std::vector<std::string>& w) {
  HWND hwnd = WindowAt(w);
  if (!hwnd) return Report("wndproc: no window");
  auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
  Report(std::string("wndproc: ") + (proc == AreaProc ? "standin" : "other"));
}

void UserData(const std::vector<std::string>& w) {
  HWND hwnd = WindowAt(w);
  if (!hwnd) return Report("userdata: no window");
  Report(std::string("userdata: ") + (GetWindowLongPtrA(hwnd, GWLP_USERDATA) ? "set" : "none"));
}

void Watch() {
  if (g_plugin.windows.empty()) return Report("watch: no window");
  // The call returns the procedure installed so far, which WatchProc needs for passing messages
  // on. A procedure the plugin installed earlier therefore stays in use beneath the recorder, and
  // "wndproc 0" reports other from here on.
  g_plugin.watchedProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      g_plugin.windows[0], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchProc)));
  Report("watch: ok");
}

// Pump takes a plain function pointer, which a capturing lambda cannot become, so the awaited
// number travels through this global.
UINT g_awaited = 0;

// The program file and process id of the process that owns `window`.
std::string OwnerProgram(HWND window) {
  DWORD pid = 0;
  if (!GetWindowThreadProcessId(window, &pid) || !pid) return "unknown";
  std::string program = "unknown";
  // Opening the process can be refused, for example for lack of rights. The answer then still
  // carries the process id: "unknown pid=123".
  common::ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (process) {
    char path[MAX_PATH] = {};
    DWORD size = sizeof path;
    if (QueryFullProcessImageNameA(process.Get(), 0, path, &size)) program = path;
  }
  return program + " pid=" + Num(pid);
}

size_t CountRecorded(UINT message) {
  size_t count = 0;
  for (const Recorded& r : g_recorded) count += r.message == message;
  return count;
}

// Relies on watch having been run, since only WatchProc records. It reports the parameters of the
// first matching message but the count of all of them.
void WaitMessage(const std::vector<std::string>& w) {
  if (w.size() < 3) return Report("wait-message: usage");
  g_awaited = static_cast<UINT>(std::atoi(w[1].c_str()));
  Pump(static_cast<DWORD>(std::atoi(w[2].c_str())), [] { return CountRecorded(g_awaited) > 0; });
  for (const Recorded& r : g_recorded) {
    if (r.message != g_awaited) continue;
    // The first parameter is tried as a window handle, and the owner is printed only if it names
    // an existing window.
    HWND sender = reinterpret_cast<HWND>(r.wParam);
    return Report("wait-message " + w[1] + ": seen count=" + Num(CountRecorded(g_awaited)) +
                  " wparam=" + Num(static_cast<long long>(r.wParam)) +
                  " lparam=" + Num(static_cast<long long>(r.lParam)) +
                  (IsWindow(sender) ? " owner=" + OwnerProgram(sender) : ""));
  }
  Report("wait-message " + w[1] + ": timeout");
}

void Count(const std::vector<std::string>& w) {
  if (w.size() < 2) return Report("count: usage");
  Report("count " + w[1] + ": " + Num(CountRecorded(static_cast<UINT>(std::atoi(w[1].c_str())))));
}

void SendOrPost(const std::vector<std::string>& w) {
  if (w.size() < 4 || g_plugin.windows.empty()) return Report(w[0] + ": usage");
  // Base 0 accepts 0x notation as well as decimal, while count and wait-message read decimal only.
  UINT message = static_cast<UINT>(std::strtoul(w[1].c_str(), nullptr, 0));
  WPARAM wParam = static_cast<WPARAM>(std::strtoll(w[2].c_str(), nullptr, 0));
  LPARAM lParam = static_cast<LPARAM>(std::strtoll(w[3].c_str(), nullptr, 0));
  if (w[0] == "send") {
    // The window belongs to this thread, so its procedure runs to the end before the result is
    // printed. A posted message waits in the queue for the next Pump, and its report says only
    // whether it was queued.
    LRESULT result = SendMessageA(g_plugin.windows[0], message, wParam, lParam);
    Report("send " + w[1] + ": result=" + Num(result));
  } else {
    Report(std::string("post ") + w[1] + (PostMessageA(g_plugin.windows[0], message, wParam, lParam) ? ": ok" : ": failed"));
  }
}

void Destroy() {
  if (!g_plugin.funcs.destroy) return Report("destroy: no entry points");
  // The browser's own reference goes first, while the instance still exists. Objects that the page
  // still holds are invalidated only after NPP_Destroy has returned.
  if (g_plugin.embed[Host().current]) {
    ReleaseAnyObject(g_plugin.embed[Host().current]);
    g_plugin.embed[Host().current] = nullptr;
  }
  NPSavedData* saved = nullptr;
  NPError rc = g_plugin.funcs.destroy(Host().Current(), &saved);
  g_plugin.instanceAlive[Host().current] = false;
  InvalidatePluginObjects(Host().Current());
  Report("destroy: rc=" + Num(rc));
}

void SelectInstance(const std::string& slot) {
  size_t index = static_cast<size_t>(std::strtoul(slot.c_str(), nullptr, 10));
  // Slots 0 and 1 exist. A bad number leaves the current instance selected.
  if (index >= kInstanceSlots) return Report("instance: no slot " + slot);
  Host().current = index;
  Report("instance: " + slot);
}

// Counts processes across the whole system by file name without path, ignoring case, so processes
// started by others count too. Returns -1 when no snapshot can be taken.
int CountProcesses(const std::string& image) {
  common::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return -1;
  PROCESSENTRY32 entry = {};
  // Process32First fails unless the structure's size is set beforehand.
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32First(snapshot.Get(), &entry); more;
       more = Process32Next(snapshot.Get(), &entry)) {
    if (lstrcmpiA(entry.szExeFile, image.c_str()) == 0) ++count;
  }
  return count;
}

// wait-processes NAME N MS: pumps until at most N processes of that image run.
std::string g_waitImage;
int g_waitMost = 0;

void WaitProcesses(const std::vector<std::string>& w) {
  g_waitImage = w[1];
  g_waitMost = std::atoi(w[2].c_str());
  Pump(static_cast<DWORD>(std::atoi(w[3].c_str())),
       [] { return CountProcesses(g_waitImage) <= g_waitMost; });
  // Counts again after the wait. A timeout has no wording of its own: it shows as a number above
  // N.
  Report("wait-processes " + w[1] + ": " + Num(CountProcesses(w[1])));
}

void Refs() {
  // The page itself holds one reference, so 1 is the resting value and anything above it is held
  // elsewhere.
  long long window = Host().page ? Host().page->window()->referenceCount : 0;
  Report("refs: window=" + Num(window) + " plugin-objects=" + Num(LivePluginObjects().size()));
}

void Shutdown() {
  if (!g_plugin.shutdown) return Report("shutdown: not loaded");
  Report("shutdown: rc=" + Num(g_plugin.shutdown()));
  // Keeps CloseBrowser from calling NP_Shutdown a second time; the module itself stays loaded.
  g_plugin.initialised = false;
}

void Run(const std::string& line) {
  std::vector<std::string> w = Words(line);
  // A '#' starts a comment only as the first character of the first word; later on the line it is
  // ordinary text.
  if (w.empty() || w[0][0] == '#') return;
  const std::string& c = w[0];
  if (c == "load") return Load(w);
  if (c == "entrypoints") return EntryPoints(w);
  if (c == "initialize") return Initialize(w);
  if (c == "mime") return Report(std::string("mime: ") + (g_plugin.mimeDescription ? g_plugin.mimeDescription() : "not loaded"));
  if (c == "page" && w.size() > 1) {
    Host().page->SetLocation(w[1], BrowserOrigin(w[1]), !(w.size() > 2 && w[2] == "noorigin"));
    return Report("page: ok");
  }
  if (c == "element" && w.size() > 1) {
    Host().page->AddElement(w[1]);
    return Report("element: ok");
  }
  if (c == "nodocument") {
    Host().page->RemoveDocument();
    return Report("nodocument: ok");
  }
  if (c == "new") return NewInstance(w);
  if (c == "window") return Window(w);
  if (c == "setwindow-null") return SetWindowNull();
  if (c == "scriptable") return Scriptable();
  if (c == "getvalue") return GetValueCommand(w);
  if (c == "call") return Call(w, false);
  if (c == "calldefault") return Call(w, true);
  if (c == "get") return Get(w);
  if (c == "set") return Set(w);
  if (c == "html") return Html(w);
  if (c == "wndproc") return WndProc(w);
  if (c == "userdata") return UserData(w);
  if (c == "watch") return Watch();
  if (c == "wait-message") return WaitMessage(w);
  if (c == "count") return Count(w);
  if (c == "send" || c == "post") return SendOrPost(w);
  if (c == "pump" && w.size() > 1) {
    Pump(static_cast<DWORD>(std::atoi(w[1].c_str())));
    return Report("pump: ok");
  }
  if (c == "destroy") return Destroy();
  if (c == "instance" && w.size() > 1) return SelectInstance(w[1]);
  if (c == "wait-processes" && w.size() > 3) return WaitProcesses(w);
  if (c == "refs") return Refs();
  if (c == "shutdown") return Shutdown();
  // Also reached by a known command whose operands are checked above, such as "page" without an
  // address.
  Report("unknown command: " + c);
}

// The page goes away: the instance is destroyed, then the page releases its objects
// (and with them the plugin's), and the plugin is unloaded.
void CloseBrowser() {
  // Steps Host().current itself, because Destroy works on the current slot.
  for (Host().current = 0; Host().current < kInstanceSlots; ++Host().current) {
    if (g_plugin.instanceAlive[Host().current]) Destroy();
    // Destroy has already cleared its slot, so this catches an object obtained while no instance
    // was alive.
    if (g_plugin.embed[Host().current]) ReleaseAnyObject(g_plugin.embed[Host().current]);
    g_plugin.embed[Host().current] = nullptr;
  }
  Host().current = 0;
  // Has to come before the module is unloaded: releasing the page can drop the last reference to a
  // plugin object, whose deallocate function lies in the plugin.
  Host().page.reset();
  Report("closed: plugin-objects=" + Num(LivePluginObjects().size()));
  if (g_plugin.initialised && g_plugin.shutdown) g_plugin.shutdown();
  g_plugin.module.Reset();
  for (HWND hwnd : g_plugin.windows) DestroyWindow(hwnd);
  if (Host().topWindow) DestroyWindow(Host().topWindow);
}

// Returns 2 for wrong usage or an unreadable script and 3 when the window cannot be made. Commands
// that fail show it only in their report lines; the exit code is still 0.
int RunBrowser(int argc, char** argv) {
  std::vector<std::string> lines;
  if (argc > 2 && std::strcmp(argv[1], "-c") == 0) {
    for (int i = 2; i < argc; ++i) lines.push_back(argv[i]);
  } else if (argc == 2) {
    // Binary mode leaves a carriage return at the end of Windows lines; Words treats it as a
    // blank.
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "browser_standin: cannot read %s\n", argv[1]);
      return 2;
    }
    for (std::string line; std::getline(file, line);) lines.push_back(line);
  } else {
    std::fprintf(stderr, "usage: browser_standin SCRIPT | -c COMMAND...\n");
    return 2;
  }
  if (!CreateTopWindow()) {
    std::fprintf(stderr, "browser_standin: cannot create its window\n");
    return 3;
  }
  for (const std::string& line : lines) Run(line);
  CloseBrowser();
  return 0;
}

}  // namespace
}  // namespace testbed

// The program entry point stays global: the runtime calls it by this name.
int main(int argc, char** argv) { return testbed::RunBrowser(argc, argv); }
