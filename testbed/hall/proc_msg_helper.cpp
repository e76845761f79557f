// Stand-in for the game hall's process-message library (built as
// QQGameProcMsgHelper.dll). Its export CreateClientProcMsgObject returns one object
// whose operations are member functions in the hall's slot order; the launcher's
// handler is called in the COM convention.
//
// Environment:
//   ZW_HALL_LOG      file that every call is appended to, one flushed line each
//   ZW_HALL_CONNECT  "0": slot 1 refuses the connection (result 0); else it accepts (1)
//
// Log lines:
//   create                                     the export was called
//   slot0                                      slot 1 .. 5 likewise:
//   slot1 <procPara> -> <result>
//   slot4 <kind> <id> <length> nonzero=<count of non-zero data bytes>
//   slot5 handler=<0|1>                        (1: a handler was given)
//   event <id> <length> own-thread=<0|1>       before the handler is called
//   event-done <id>                            after it returned
//   event <id> no-handler
//
// Events: the object owns a hidden top-level window of class "ZwHallLibrary" on a
// thread of its own. A test sends it WM_COPYDATA with dwData = message id and
// lpData = the 32-bit length the block is to declare (any value, also a wrong one)
// followed by the data bytes. That thread calls the handler's message operation
// with 0 and a block (id, declared length, the bytes in 65536 zero-filled data
// bytes) and answers 1 once the handler returned, 0 when there is no handler.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/win_handle.h"

// Named, not anonymous: the handler's class lives in another module, and with an
// interface of internal linkage the compiler may assume no implementation exists.
namespace hall_standin {

constexpr int32_t kDataSize = 65536;

struct Block {
  int32_t id;
  int32_t length;
  char data[kDataSize];
};

class EventHandler {
 public:
  virtual long STDMETHODCALLTYPE Op0() = 0;
  virtual long STDMETHODCALLTYPE Op1(void* argument) = 0;
  virtual long STDMETHODCALLTYPE Op2() = 0;
  virtual long STDMETHODCALLTYPE OnMessage(unsigned int unused, const Block* block) = 0;
};

}  // namespace hall_standin

namespace {

using hall_standin::Block;
using hall_standin::EventHandler;
using hall_standin::kDataSize;

constexpr char kWindowClass[] = "ZwHallLibrary";

CRITICAL_SECTION g_logLock;

void LogLine(const char* format, ...) {
  char path[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("ZW_HALL_LOG", path, sizeof path);
  if (length == 0 || length >= sizeof path) return;
  EnterCriticalSection(&g_logLock);
  if (FILE* log = fopen(path, "ab")) {
    va_list args;
    va_start(args, format);
    vfprintf(log, format, args);
    va_end(args);
    fputc('\n', log);
    fclose(log);
  }
  LeaveCriticalSection(&g_logLock);
}

class ProcMsgObject {
 public:
  virtual int Slot0() {
    LogLine("slot0");
    return 1;
  }
  virtual int Slot1(const char* procPara) {
    char setting[8] = {};
    GetEnvironmentVariableA("ZW_HALL_CONNECT", setting, sizeof setting);
    int result = strcmp(setting, "0") == 0 ? 0 : 1;
    LogLine("slot1 %s -> %d", procPara ? procPara : "(null)", result);
    return result;
  }
  virtual int Slot2() {
    LogLine("slot2");
    return 0;
  }
  virtual int Slot3() {
    LogLine("slot3");
    return 0;
  }
  virtual int Slot4(int kind, const Block* block) {
    if (!block) {
      LogLine("slot4 %d (null)", kind);
      return 0;
    }
    int nonZero = 0;
    for (int32_t i = 0; i < kDataSize; ++i) nonZero += block->data[i] != 0;
    LogLine("slot4 %d %d %d nonzero=%d", kind, block->id, block->length, nonZero);
    return 1;
  }
  virtual int Slot5(EventHandler* handler) {
    LogLine("slot5 handler=%d", handler ? 1 : 0);
    m_handler = handler;
    return 1;
  }

  EventHandler* Handler() const { return m_handler; }

 private:
  EventHandler* volatile m_handler = nullptr;
};

HINSTANCE g_module;
ProcMsgObject* g_object;
Block g_block;  // used on the event thread only
DWORD g_creatorThreadId;

LRESULT DeliverEvent(const COPYDATASTRUCT& copy) {
  EventHandler* handler = g_object->Handler();
  int32_t id = static_cast<int32_t>(copy.dwData);
  if (!handler) {
    LogLine("event %d no-handler", id);
    return 0;
  }
  int32_t declared = 0;
  const char* bytes = static_cast<const char*>(copy.lpData);
  size_t count = copy.cbData;
  if (count >= sizeof declared) {
    memcpy(&declared, bytes, sizeof declared);
    bytes += sizeof declared;
    count -= sizeof declared;
  }
  if (count > static_cast<size_t>(kDataSize)) count = kDataSize;
  memset(&g_block, 0, sizeof g_block);
  g_block.id = id;
  g_block.length = declared;
  memcpy(g_block.data, bytes, count);
  LogLine("event %d %d own-thread=%d", id, g_block.length,
          GetCurrentThreadId() != g_creatorThreadId ? 1 : 0);
  handler->OnMessage(0, &g_block);
  LogLine("event-done %d", id);
  return 1;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA && lParam) {
    return DeliverEvent(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

DWORD WINAPI EventThread(void* ready) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = g_module;
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);
  char title[64];
  snprintf(title, sizeof title, "hall library %lu", GetCurrentProcessId());
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, kWindowClass, title, WS_POPUP, 0, 0, 1, 1,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
  SetEvent(static_cast<HANDLE>(ready));
  if (!window) return 1;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}

}  // namespace

extern "C" __declspec(dllexport) void* CreateClientProcMsgObject() {
  LogLine("create");
  if (g_object) return g_object;
  g_creatorThreadId = GetCurrentThreadId();
  g_object = new ProcMsgObject();
  common::ScopedHandle ready(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  common::ScopedHandle thread(CreateThread(nullptr, 0, EventThread, ready.Get(), 0, nullptr));
  if (thread) WaitForSingleObject(ready.Get(), 10000);
  return g_object;
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = module;
    InitializeCriticalSection(&g_logLock);
  }
  return TRUE;
}
