#include "launcher/hall/game_hall.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/fixed_text.h"
#include "common/win_handle.h"
#include "launcher/hall/library_search.h"
#include "launcher/hall/proc_event_handler.h"
#include "launcher/hall/proc_msg_interface.h"
#include "launcher/shell/session.h"

namespace launcher {

namespace {

constexpr char kHallKey[] = "SOFTWARE\\TENCENT\\QQGame\\SYS";
constexpr char kHallFolderValue[] = "HallDirectory";
constexpr size_t kHallFolderSize = 256;
constexpr char kHallProgram[] = "QQGame.exe";
constexpr wchar_t kLibraryName[] = L"QQGameProcMsgHelper.dll";
constexpr char kCreateExport[] = "CreateClientProcMsgObject";
constexpr int kEndNoticeKind = 8;

// Process-wide: the library keeps its object and calls the handler, which carry no
// context of ours, on its own thread for as long as the process lives.
IClientProcMsgObject* g_procMsgObject;     // the library's object, never released
CProcEventHandler* g_procEventHandler;     // never deleted
std::atomic<bool> g_hallConnected{false};

// The hall registers itself in the registry view of 32-bit programs, so a 64-bit
// build must ask for that view explicitly.
bool ReadHallFolder(char (&folder)[kHallFolderSize + 1]) {
  common::ScopedRegKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHallKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY,
                    key.Receive()) != ERROR_SUCCESS) {
    return false;
  }
  DWORD size = kHallFolderSize;  // the buffer keeps one byte more for a NUL the value may lack
  if (RegQueryValueExA(key.Get(), kHallFolderValue, nullptr, nullptr,
                       reinterpret_cast<BYTE*>(folder), &size) != ERROR_SUCCESS) {
    return false;
  }
  folder[size] = '\0';
  return true;
}

}  // namespace

unsigned long ParseHallAppId(const char* appId) {
  char* end = nullptr;
  unsigned long value = appId ? strtoul(appId, &end, 10) : 0;
  return (end && end != appId && *end == '\0') ? value : 0;
}

void OpenHallEntry(unsigned long appId) {
  char folder[kHallFolderSize + 1];
  if (!ReadHallFolder(folder)) return;
  // The folder is expected to end with a backslash; without one the name runs on
  // into "QQGame.exe" and the start fails.
  char program[kHallFolderSize + sizeof kHallProgram];
  common::FormatText(program, sizeof program, "%s%s", folder, kHallProgram);
  char command[64];
  common::FormatText(command, sizeof command, "qqgameprotocol:///ENTERAPP APPID:%lu", appId);
  ShellExecuteA(nullptr, "open", program, command, folder, SW_SHOWNORMAL);
}

bool ConnectHall(Session& session, const char* procPara) {
  // The installation folder is where the default search looked first; by full path,
  // no other folder can offer a library of that name.
  std::wstring libraryPath = ProgramFolderFile(kLibraryName);
  if (libraryPath.empty()) return false;
  common::ScopedModule library(LoadLibraryW(libraryPath.c_str()));
  if (!library) return false;
  auto create = reinterpret_cast<CreateClientProcMsgObjectFunction>(
      reinterpret_cast<void*>(GetProcAddress(library.Get(), kCreateExport)));
  if (!create) return false;
  IClientProcMsgObject* object = create();
  if (!object) return false;
  // The object lives in the library, and the library may call us at any time.
  library.Release();
  g_procMsgObject = object;
  object->Initialize();
  g_procEventHandler = new CProcEventHandler(session.Link());
  object->SetEventHandler(g_procEventHandler);
  if (!procPara || !*procPara) return false;
  if (object->Connect(procPara)) g_hallConnected = true;
  return true;
}

void NotifyHallEnd() {
  if (!g_hallConnected || !g_procMsgObject || !g_procEventHandler) return;
  auto block = std::make_unique<ProcMsgBlock>();  // zero-filled
  block->id = 1;
  block->length = 0;
  g_procMsgObject->SendProcMsg(kEndNoticeKind, block.get());
}

bool IsHallConnected() { return g_hallConnected; }

}  // namespace launcher
