// Values of application/x-www-form-urlencoded texts (report bodies, page queries).
// Portable; no system calls; any thread.
#pragma once
#include <string>

namespace launcher {

// Appends `value` encoded as one form value: the unreserved characters A-Z a-z 0-9
// '-' '.' '_' '~' stay as they are, a blank becomes '+', every other byte (also each
// byte of a multi-byte character) becomes "%XX" with upper-case hex digits. So a
// value can hold '&', '=', '%' or '+' without adding or breaking fields. A null
// value appends nothing.
void AppendFormValue(std::string& out, const char* value);

// The same, as a new text.
std::string FormValue(const char* value);

}  // namespace launcher
