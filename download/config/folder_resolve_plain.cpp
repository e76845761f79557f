#include "download/config/folder_identity.h"

namespace vmr {

// Without a Windows file system the name rules alone decide.
std::string ResolveFolderPath(const std::string& path) { return path; }

}  // namespace vmr
