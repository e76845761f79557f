// Which document calls the login page's external object. The browser's script engine
// hands every IDispatchEx call a service provider of the calling script; its
// SID_SHTMLWindow service is the window the script runs in, a frame's own window for
// a script in a frame. Main thread (the page's apartment).
#pragma once
#include <windows.h>
#include <ole2.h>
#include <servprov.h>

#include <string>

namespace launcher {

// The address of the calling script's document; empty when the caller does not tell
// its window, or the window has no document.
std::wstring CallerDocumentUrl(IServiceProvider* caller);

// The address of an HTML document (IHTMLDocument2::get_URL); empty when it has none.
std::wstring DocumentUrl(IDispatch* document);

}  // namespace launcher
