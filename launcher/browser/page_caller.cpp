/*
 * Finds the address of the document a script runs in, by going from the service provider to the
 * window, then to its document and URL. A failed step gives an empty string, so callers have a
 * single value for an unknown document.
 */
#include "launcher/browser/page_caller.h"

#include <mshtml.h>

#include "common/com_ptr.h"

namespace launcher {

std::wstring DocumentUrl(IDispatch* document) {
  if (!document) return {};
  common::ComPtr<IHTMLDocument2> html;
  if (FAILED(document->QueryInterface(IID_IHTMLDocument2, html.ReceiveVoid())) || !html) return {};
  common::Bstr url;
  if (FAILED(html->get_URL(url.Receive())) || !url.Get()) return {};
  // A BSTR carries its own length, so the copy does not depend on a terminator.
  return std::wstring(url.Get(), SysStringLen(url.Get()));
}

std::wstring CallerDocumentUrl(IServiceProvider* caller) {
  if (!caller) return {};
  common::ComPtr<IHTMLWindow2> window;
  if (FAILED(caller->QueryService(SID_SHTMLWindow, IID_IHTMLWindow2, window.ReceiveVoid())) ||
      !window) {
    return {};
  }
  common::ComPtr<IHTMLDocument2> document;
  if (FAILED(window->get_document(document.Receive())) || !document) return {};
  return DocumentUrl(document.Get());
}

}  // namespace launcher
