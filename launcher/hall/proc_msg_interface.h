// Call shapes of the game hall's process-message library ("QQGameProcMsgHelper.dll",
// export "CreateClientProcMsgObject"). The library belongs to the hall platform;
// only the operations the launcher uses are named, in their slot order. Slots the
// launcher never calls keep their place with neutral names.
#pragma once
#include <windows.h>

#include <cstdint>

namespace launcher {

constexpr int32_t kProcMsgDataSize = 65536;  // data bytes of one block

// A message between the launcher and the hall: id, data length, data.
struct ProcMsgBlock {
  int32_t id;
  int32_t length;
  char data[kProcMsgDataSize];
};

// The launcher's side, called by the library on its own schedule and thread. COM
// calling convention: the handler is the first argument.
class IClientProcMsgEventHandler {
 public:
  virtual long STDMETHODCALLTYPE OnIgnored0() = 0;
  virtual long STDMETHODCALLTYPE OnIgnored1(void* argument) = 0;
  virtual long STDMETHODCALLTYPE OnIgnored2() = 0;
  virtual long STDMETHODCALLTYPE OnProcMsg(unsigned int unused, const ProcMsgBlock* block) = 0;
};

// The library's object: one per process, never released.
class IClientProcMsgObject {
 public:
  virtual int Initialize() = 0;                                          // slot 0
  virtual int Connect(const char* procPara) = 0;                         // slot 1
  virtual int Unused2() = 0;                                             // slot 2
  virtual int Unused3() = 0;                                             // slot 3
  virtual int SendProcMsg(int kind, const ProcMsgBlock* block) = 0;      // slot 4
  virtual int SetEventHandler(IClientProcMsgEventHandler* handler) = 0;  // slot 5
};

using CreateClientProcMsgObjectFunction = IClientProcMsgObject* (*)();

}  // namespace launcher
