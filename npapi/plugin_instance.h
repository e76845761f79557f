// One embedded plugin element: the browser's instance handle, the page's window
// object, the browser-supplied plugin window (taken over by subclassing) and the
// scriptable object handed to the browser.
//
// Contract: browser's page thread only. Owned by the browser's instance record
// (NPP::pdata), created by NPP_New and deleted by NPP_Destroy. Holds one reference
// on the page's window object and one on its scriptable object; does not own the
// window, but restores the window's previous procedure when it is destroyed. Owns
// its plugin state: its updater and game are its own, whatever other instances the
// browser process holds.
#pragma once
#include <windows.h>

#include <string>

#include "npapi/np_interface.h"
#include "plugin_core/plugin_state.h"

namespace npapi {

class PluginInstance {
 public:
  explicit PluginInstance(NPP npp);
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  // The record of `npp`, or null for a null instance or one without a record.
  static PluginInstance* From(NPP npp);

  // The page-visible creation steps: window.foof, window.plugindoc with its
  // paragraph in the element "result", window.pluginobj.
  void RunCreationSteps();

  // Takes over the first window the browser hands over; later ones are ignored.
  NPError SetWindow(const NPWindow* window);

  // The element's scriptable object, created on first request; one reference is
  // added for the caller on every call. Null when it cannot be created.
  NPObject* ScriptableObject();

  // The page's origin, from window.location ("origin", else "href"); empty when the
  // page has none that the site lock could accept.
  std::string PageOrigin() const;

  HWND window() const { return window_; }
  plugin_core::PluginState& state() { return state_; }

 private:
  void RestoreWindow();

  NPP npp_;
  NPObject* pageWindow_ = nullptr;
  HWND window_ = nullptr;
  bool initialised_ = false;
  WNDPROC previousProc_ = nullptr;
  NPObject* scriptable_ = nullptr;
  plugin_core::PluginState state_;
};

}  // namespace npapi
