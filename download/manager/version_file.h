// Makes the server's version file the local one. The local copy is replaced in one
// step (a temporary file in the same folder, then a rename over the old copy), so a
// process killed half-way leaves the old or the new version, never none.
// Blocking file I/O; any thread.
#pragma once

namespace vmr {

// Copies `serverVersionFile` over `clientVersionFile`. False when the server copy
// cannot be read or the local one cannot be replaced (the old copy then stays).
bool MakeVersionLocal(const char* serverVersionFile, const char* clientVersionFile);

}  // namespace vmr
