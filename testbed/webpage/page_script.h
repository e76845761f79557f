// The page stand-in's script run for one document: Wine's JScript engine with the
// named items "window" (the document's window, whose property "external" is the
// host's external object) and "external" itself, as a page in a browser sees them.
// Like a browser's script site it offers the SID_SHTMLWindow service, and a host
// object that has IDispatchEx is called through InvokeEx with this site as the
// caller: that is how the host learns which document calls it. Script errors are recorded, as
// a silent browser would swallow them. Main thread (the control's apartment).
#pragma once
#include <windows.h>
#include <activscp.h>
#include <servprov.h>

#include <string>

#include "common/com_ptr.h"

namespace testbed {

class PageScript : public IActiveScriptSite, public IServiceProvider {
 public:
  // `external` may be null: the page then has no external object. `document` is the
  // document the scripts belong to.
  PageScript(IDispatch* external, IDispatch* document);
  PageScript(const PageScript&) = delete;
  PageScript& operator=(const PageScript&) = delete;
  virtual ~PageScript();

  // Creates and starts the engine; false when JScript cannot be created.
  bool Start();
  // Runs one script block; false when it ended in an error (recorded).
  bool Run(const std::wstring& code);
  // Closes the engine; it lets go of the named items.
  void Close();

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetLCID(LCID* locale) override;
  STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) override;
  STDMETHODIMP GetDocVersionString(BSTR* version) override;
  STDMETHODIMP OnScriptTerminate(const VARIANT* result, const EXCEPINFO* exception) override;
  STDMETHODIMP OnStateChange(SCRIPTSTATE state) override;
  STDMETHODIMP OnScriptError(IActiveScriptError* error) override;
  STDMETHODIMP OnEnterScript() override;
  STDMETHODIMP OnLeaveScript() override;
  STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** object) override;

 private:
  LONG m_refs = 1;  // owned by the control; the engine's references come and go
  common::ComPtr<IDispatch> m_external;
  common::ComPtr<IDispatch> m_window;
  common::ComPtr<IActiveScript> m_engine;
  common::ComPtr<IActiveScriptParse> m_parse;
};

}  // namespace testbed
