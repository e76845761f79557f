/*
 * Carries out the publisher's file and process work with the ANSI calls of Windows. Folder
 * searches return their first entry from the opening call, so the listing loops use an entry
 * before asking for the next, and the names are sorted at the end. A new process receives one
 * command line instead of an argument list, so RunProgram joins its arguments through
 * QuoteArgument.
 */
#include "tools/publish/host_files.h"

#include <windows.h>

#include "common/win_handle.h"

#include <algorithm>

namespace publish {
namespace {

using FileHandle = common::ScopedHandle;

bool ListInto(const std::string& folder, const std::string& prefix,
              std::vector<std::string>& out, std::string& error) {
  WIN32_FIND_DATAA item;
  common::ScopedFindHandle find(FindFirstFileA((folder + "\\*").c_str(), &item));
  if (!find.Valid()) {
    // The root of an empty drive has no '.' entry, so nothing matches the pattern; that is an
    // empty listing, not a failure.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    error = "cannot read folder " + folder;
    return false;
  }
  do {
    std::string name = item.cFileName;
    if (name == "." || name == "..") continue;
    std::string relative = prefix.empty() ? name : prefix + "\\" + name;
    // Links and junctions are reparse points. They are skipped before the folder test, so the walk
    // cannot follow one back to a folder above it.
    if (item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!ListInto(folder + "\\" + name, relative, out, error)) return false;
    } else {
      out.push_back(relative);
    }
  } while (FindNextFileA(find.Get(), &item));
  return true;
}

}  // namespace

// Errors are left to the file creation that follows (roots and drives refuse creation).
void MakeParents(const std::string& path) {
  for (size_t slash = path.find_first_of("\\/", 1); slash != std::string::npos;
       slash = path.find_first_of("\\/", slash + 1)) {
    std::string folder = path.substr(0, slash);
    // 'C:\out\a.txt' gives 'C:', which is skipped, and then 'C:\out'. The search starts at 1, so
    // `folder` is never empty and back() is valid.
    if (folder.back() != ':') CreateDirectoryA(folder.c_str(), nullptr);
  }
}

bool ListFiles(const std::string& root, std::vector<std::string>& relativePaths,
               std::string& error) {
  relativePaths.clear();
  if (!ListInto(root, "", relativePaths, error)) return false;
  std::sort(relativePaths.begin(), relativePaths.end());
  return true;
}

std::vector<std::string> ListFolderNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA item;
  common::ScopedFindHandle find(FindFirstFileA((folder + "\\*").c_str(), &item));
  if (!find.Valid()) return names;
  do {
    if (!(item.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
      names.push_back(item.cFileName);
  } while (FindNextFileA(find.Get(), &item));
  std::sort(names.begin(), names.end());
  return names;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  LARGE_INTEGER size;
  // Larger files are refused, so the count still to read always fits the DWORD that ReadFile
  // takes.
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
  bytes.resize(size_t(size.QuadPart));
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD read = 0;
    // Success with no bytes means the file ended before the size read above; without this test the
    // loop would never finish. An empty file skips the loop and succeeds.
    if (!ReadFile(file.Get(), bytes.data() + done, DWORD(bytes.size() - done), &read, nullptr) ||
        read == 0)
      return false;
    done += read;
  }
  return true;
}

bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool RenameOver(const std::string& from, const std::string& to) {
  // Without the flag the move fails when `to` exists.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

namespace {

// One argument as the C runtime splits a command line back into arguments.
std::string QuoteArgument(const std::string& argument) {
  // An empty argument needs its quotes, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
    return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there each is doubled and one more escapes the
    // quote, so one backslash and a quote become three and a quote. Before other characters they
    // stay as they are.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // These stand before the closing quote, so they are doubled to keep it from being escaped:
  // 'C:\my dir\' ends in two backslashes and the quote.
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

}  // namespace

int RunProgram(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return -1;
  std::string commandLine;
  for (const std::string& argument : arguments)
    commandLine += (commandLine.empty() ? "" : " ") + QuoteArgument(argument);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // With no application name, Windows takes the program from the first word of the command line
  // and searches PATH for it.
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return -1;
  common::ScopedHandle processHandle(process.hProcess), threadHandle(process.hThread);
  DWORD exitCode = 0;
  if (WaitForSingleObject(processHandle.Get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(processHandle.Get(), &exitCode))
    return -1;
  return int(exitCode);
}

bool FileSize(const std::string& path, uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  // The size comes in two halves: for 5 GiB the high one is 1 and the low one 0x40000000.
  size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

std::string JoinNative(const std::string& root, const std::string& relativePath) {
  std::string path = root + "\\" + relativePath;
  // Only the part after `root` changes; `root` stays as the caller wrote it.
  std::replace(path.begin() + long(root.size()), path.end(), '/', '\\');
  return path;
}

bool SystemAllowsBackslashNames() { return false; }

}  // namespace publish
