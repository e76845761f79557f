// A minimal page container for the ActiveX control under Wine: a top-level window
// hosting the control through Wine's own ATL host (atl100.dll, AtlAxCreateControlEx),
// and a page site that tells the control the URL of the page it sits in: the
// browser's LocationURL (IServiceProvider / SID_SWebBrowserApp) and, when set, the
// HTML document that contains the control (IOleClientSite::GetContainer, an
// IHTMLDocument2 whose get_URL gives the address).
//
// Contract: single-threaded apartment; every call on the thread that created it.
// Owns its window, the ATL host and the control reference.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <string>

namespace testbed {

// The object given to the control's IObjectWithSite::SetSite. Its page URL can be
// changed at any time; the control reads it on each script call.
class PageSite;
PageSite* CreatePageSite(const wchar_t* url);  // one reference for the caller
void SetPageUrl(PageSite* site, const wchar_t* url);
// Empty (the default): the site offers no document.
void SetDocumentUrl(PageSite* site, const wchar_t* url);
void SetDocumentUrl(PageSite* site, const std::wstring& url);  // may hold any character
// The site offers its client site and document even while the document URL is empty.
void SetDocumentOffered(PageSite* site, bool offered);
IUnknown* AsUnknown(PageSite* site);

class PageContainer {
 public:
  PageContainer() = default;
  ~PageContainer();
  PageContainer(const PageContainer&) = delete;
  PageContainer& operator=(const PageContainer&) = delete;

  // Creates the window (width x height client area, shown) and the control by ProgID
  // or CLSID text. Returns the first failure's HRESULT.
  HRESULT Create(const wchar_t* progId, int width, int height);

  HWND window() const { return window_; }
  IUnknown* control() const { return control_; }
  // Releases the control and the host, then destroys the window.
  void Destroy();

 private:
  HMODULE atl_ = nullptr;
  HWND window_ = nullptr;
  IUnknown* host_ = nullptr;
  IUnknown* control_ = nullptr;
};

}  // namespace testbed
