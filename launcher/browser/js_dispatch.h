// JsDispatch: the login page's external object. The page's script calls
// external.IntoGame(command), external.LoginFail() and external.NewUser(flag); any
// other name fails in the page with the script engine's name error. Its reference
// count starts at 1 and Release never deletes: the login page host owns it.
// Main thread only. Every COM method is an exception firewall.
#pragma once
#include <windows.h>
#include <oaidl.h>

#include "launcher/browser/login_page_actions.h"

namespace launcher {

class JsDispatch : public IDispatch {
 public:
  enum : DISPID {
    kIntoGame = 1,   // the game's start command: hand it over and start the download
    kLoginFail = 2,  // end the launcher with the login failure message
    kNewUser = 3,    // "1": event reporting on; anything else: off
  };

  explicit JsDispatch(LoginPageActions& actions) : m_actions(actions) {}
  JsDispatch(const JsDispatch&) = delete;
  JsDispatch& operator=(const JsDispatch&) = delete;
  virtual ~JsDispatch() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                             DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

 private:
  void IntoGame(const VARIANT* argument);
  void LoginFail();
  void NewUser(const VARIANT* argument);

  LONG m_refs = 1;
  LoginPageActions& m_actions;
};

}  // namespace launcher
