// CProcEventHandler: the launcher's handler of the hall's requests. Runs on the
// library's thread; see game_hall.h. One object, created by ConnectHall and never
// deleted: it reaches the session through the session's link, and does nothing once
// the session is gone.
#pragma once
#include <memory>

#include "launcher/hall/proc_msg_interface.h"
#include "launcher/shell/session.h"

namespace launcher {

// Hall message ids the launcher obeys.
enum HallMessageId : int32_t {
  kHallToggleOrRelay = 3,   // show/hide the launcher, or relay 2540 to the game
  kHallRestoreOrRelay = 4,  // restore the launcher's view, or relay 2539 to the game
  kHallSetProcPara = 11,    // data: the new procPara text
  kHallClearProcPara = 12,
};

class CProcEventHandler : public IClientProcMsgEventHandler {
 public:
  explicit CProcEventHandler(std::shared_ptr<SessionLink> session) : m_session(std::move(session)) {}

  long STDMETHODCALLTYPE OnIgnored0() override { return 0; }
  long STDMETHODCALLTYPE OnIgnored1(void*) override { return 0; }
  long STDMETHODCALLTYPE OnIgnored2() override { return 0; }
  // Nothing escapes into the library; the result is 0 whatever happens.
  long STDMETHODCALLTYPE OnProcMsg(unsigned int unused, const ProcMsgBlock* block) override;

 private:
  std::shared_ptr<SessionLink> m_session;
};

}  // namespace launcher
