// JsDispatch: the login page's external object. The page's script calls
// external.IntoGame(command), external.LoginFail() and external.NewUser(flag); any
// other name fails in the page with the script engine's name error. Only the login
// page's own documents may call: the calling document and the top-level document
// must both have the origin of the login page address. A call from any other
// document (a frame of another site, a page reached by redirect or navigation, or a
// caller that does not tell its window) fails in the page's script with "permission
// denied", is logged, and changes nothing. Its reference count starts at 1 and
// Release never deletes: the login page host owns it.
// Main thread only. Every COM method is an exception firewall.
#pragma once
#include <windows.h>
#include <dispex.h>

#include <functional>
#include <string>

#include "launcher/browser/login_page_actions.h"

namespace launcher {

class Session;

class JsDispatch : public IDispatchEx {
 public:
  enum : DISPID {
    kIntoGame = 1,   // the game's start command: hand it over and start the download
    kLoginFail = 2,  // end the launcher with the login failure message
    kNewUser = 3,    // "1": event reporting on; anything else: off
  };

  // `session`: the launcher's run, whose start parameters and page flags the calls
  // set. `allowedOrigin`: the normal form of the login page's origin (empty: nothing
  // may call). `topDocumentUrl` gives the address of the document the control shows now.
  JsDispatch(Session& session, LoginPageActions& actions, std::string allowedOrigin,
             std::function<std::wstring()> topDocumentUrl)
      : m_session(session),
        m_actions(actions),
        m_allowedOrigin(std::move(allowedOrigin)),
        m_topDocumentUrl(std::move(topDocumentUrl)) {}
  JsDispatch(const JsDispatch&) = delete;
  JsDispatch& operator=(const JsDispatch&) = delete;
  virtual ~JsDispatch() = default;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IDispatch: a call through Invoke names no caller and is refused.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                             DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;
  // IDispatchEx: the script engine's calls, with the calling script's services.
  STDMETHODIMP GetDispID(BSTR name, DWORD options, DISPID* id) override;
  STDMETHODIMP InvokeEx(DISPID id, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, IServiceProvider* caller) override;
  STDMETHODIMP DeleteMemberByName(BSTR name, DWORD options) override;
  STDMETHODIMP DeleteMemberByDispID(DISPID id) override;
  STDMETHODIMP GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) override;
  STDMETHODIMP GetMemberName(DISPID id, BSTR* name) override;
  STDMETHODIMP GetNextDispID(DWORD options, DISPID id, DISPID* next) override;
  STDMETHODIMP GetNameSpaceParent(IUnknown** parent) override;

 private:
  HRESULT Call(DISPID id, DISPPARAMS* params, IServiceProvider* caller);
  // True when the caller and the top-level document are the login page's origin;
  // otherwise logs the refusal of `method`.
  bool CallerAllowed(const char* method, IServiceProvider* caller);
  void IntoGame(const VARIANT* argument);
  void LoginFail();
  void NewUser(const VARIANT* argument);

  LONG m_refs = 1;
  Session& m_session;
  LoginPageActions& m_actions;
  std::string m_allowedOrigin;
  std::function<std::wstring()> m_topDocumentUrl;
};

}  // namespace launcher
