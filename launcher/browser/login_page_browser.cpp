/*
 * Builds the login page on top of the general browser host. The constructor derives the allowed
 * origin from the page address, registers the external object and creates the control;
 * CreateLoginPageHost then activates, navigates and places it. Completed documents are restyled
 * and set the session's pageLoaded, while status texts push pageTimerStart forward until that flag
 * is set.
 */
#include "launcher/browser/login_page_browser.h"

#include <mshtml.h>

#include "common/com_ptr.h"
#include "common/settings/page_origin.h"
#include "launcher/browser/page_caller.h"
#include "launcher/shell/session.h"

namespace launcher {
namespace {

using common::Bstr;
using common::ComPtr;

// Body without scroll bars, overflow hidden, no border. Stops at the first step
// that fails.
void StyleBody(IHTMLDocument2& document) {
  ComPtr<IHTMLElement> body;
  if (FAILED(document.get_body(body.Receive())) || !body) return;
  ComPtr<IHTMLBodyElement> bodyElement;
  // A frameset page answers get_body with a frameset element, which lacks this interface, so such
  // a page keeps its own look.
  if (FAILED(body.As(IID_IHTMLBodyElement, bodyElement)) || !bodyElement) return;
  Bstr no(L"no");
  if (FAILED(bodyElement->put_scroll(no.Get()))) return;
  ComPtr<IHTMLStyle> style;
  if (FAILED(body->get_style(style.Receive())) || !style) return;
  Bstr hidden(L"hidden");
  if (FAILED(style->put_overflow(hidden.Get()))) return;
  Bstr none(L"none");
  style->put_border(none.Get());
}

}  // namespace

MyStWebBrowser::MyStWebBrowser(Session& session, HWND hostWindow, LoginPageActions& actions,
                               const char* pageUrl)
    : m_session(session),
      m_hostWindow(hostWindow),
      m_external(session, actions, common::OriginFromUrl(pageUrl ? pageUrl : ""),
                 [this] { return TopDocumentUrl(); }) {
  SetExternal(&m_external);
  // After the members exist: the control may ask for the host window at once.
  CreateControl();
}

// The control lets go of this object before the external object goes.
MyStWebBrowser::~MyStWebBrowser() { ReleaseControl(); }

HWND MyStWebBrowser::GetHostWindow() { return m_hostWindow; }

void MyStWebBrowser::OnDocumentComplete() {
  IWebBrowser2* browser = WebBrowser();
  if (!browser) return;
  ComPtr<IDispatch> document;
  if (FAILED(browser->get_Document(document.Receive())) || !document) return;
  ComPtr<IHTMLDocument2> html;
  if (FAILED(document.As(IID_IHTMLDocument2, html)) || !html) return;
  StyleBody(*html.Get());
  // Set even when StyleBody gave up halfway, since it reports nothing back. While the flag is
  // true, OnStatusTextChange leaves the timer alone.
  m_session.pageLoaded = true;
}

std::wstring MyStWebBrowser::TopDocumentUrl() {
  IWebBrowser2* browser = WebBrowser();
  if (!browser) return {};
  ComPtr<IDispatch> document;
  if (FAILED(browser->get_Document(document.Receive())) || !document) return {};
  return DocumentUrl(document.Get());
}

void MyStWebBrowser::OnStatusTextChange(const char*) {
  if (!m_session.pageLoaded) m_session.pageTimerStart = GetTickCount();
}

std::unique_ptr<MyStWebBrowser> CreateLoginPageHost(Session& session, HWND browserWindow,
                                                    const char* url, LoginPageActions& actions) {
  auto host = std::make_unique<MyStWebBrowser>(session, browserWindow, actions, url);
  host->InPlaceActivate();
  host->Navigate(url);
  // Status texts arriving during the calls above may already have written the timer; this
  // assignment comes after Navigate, so the wait is counted from the moment loading was requested.
  session.pageTimerStart = GetTickCount();
  host->SetRect(kLoginPageRect);
  return host;
}

}  // namespace launcher
