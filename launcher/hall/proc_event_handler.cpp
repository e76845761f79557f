/*
 * Carries out the hall's requests, which arrive through OnProcMsg; the block's id picks the
 * action, run on the session that the link hands to the lambda. Until a game is started, toggle
 * and restore act on the windows of the launcher and its companion. Afterwards they are relayed to
 * the game's window, or dropped if the last launch result is 0 or no such window exists. The other
 * two requests replace or empty procPara.
 */
#include "launcher/hall/proc_event_handler.h"

#include <cstring>

#include "common/fixed_text.h"
#include "common/host_messages.h"
#include "launcher/launch/game_launch.h"
#include "launcher/shell/companion.h"
#include "launcher/shell/view_switch.h"

namespace launcher {

namespace {

constexpr UINT kCompanionShowMessage = 10002;  // the companion shows itself

// The hall's relays reach the game only once it was really started.
bool GameLaunchAttempted(const Session& session) {
  return session.gameStarted && LastLaunchResult() != 0;
}

HWND FindGameWindow() { return FindWindowA("Zarnrealm", "Zarnrealm"); }

void ToggleLauncherOrRelay(Session& session) {
  if (session.gameStarted) {
    if (!GameLaunchAttempted(session)) return;
    // SendMessageA returns only after the game has handled the message, so the calling thread
    // waits here; the restore relay posts and goes on.
    if (HWND game = FindGameWindow()) SendMessageA(game, WM_GAME_HALL_SENT, 0, 0);
    return;
  }
  HWND companion = FindCompanionWindow();
  if (IsWindowVisible(session.mainWindow)) {
    ShowWindow(session.mainWindow, SW_HIDE);
    if (companion) ShowWindow(companion, SW_HIDE);
  } else {
    ShowWindow(session.mainWindow, SW_SHOWNORMAL);
    if (companion) PostMessageA(companion, kCompanionShowMessage, 0, 0);
  }
}

void RestoreLauncherOrRelay(Session& session) {
  if (session.gameStarted) {
    if (!GameLaunchAttempted(session)) return;
    if (HWND game = FindGameWindow()) PostMessageA(game, WM_GAME_HALL_POSTED, 0, 0);
    return;
  }
  PostToCompanion(kCompanionShowMessage);
  ShowView(session, 1);
}

// The data is a NUL-terminated text; never read past the length the block gives.
void SetProcPara(StartParams& params, const ProcMsgBlock& block) {
  // Clamped before memchr, where a negative length would turn into a huge size_t.
  int32_t length = block.length;
  if (length < 0) length = 0;
  if (length > kProcMsgDataSize) length = kProcMsgDataSize;
  const char* end = static_cast<const char*>(memchr(block.data, '\0', length));
  size_t textLength = end ? static_cast<size_t>(end - block.data) : static_cast<size_t>(length);
  char text[sizeof params.procPara];
  // One byte stays free for the NUL. With length 5, "ab" followed by a NUL keeps 2 bytes, and five
  // bytes without a NUL keep all 5.
  size_t kept = textLength < sizeof text - 1 ? textLength : sizeof text - 1;
  memcpy(text, block.data, kept);
  text[kept] = '\0';
  common::CopyText(params.procPara, text);
}

}  // namespace

long STDMETHODCALLTYPE CProcEventHandler::OnProcMsg(unsigned int, const ProcMsgBlock* block) {
  try {
    if (!block) return 0;
    m_session->With([block](Session& session) {
      switch (block->id) {
        case kHallToggleOrRelay:
          ToggleLauncherOrRelay(session);
          break;
        case kHallRestoreOrRelay:
          RestoreLauncherOrRelay(session);
          break;
        case kHallSetProcPara:
          SetProcPara(session.startParams, *block);
          break;
        case kHallClearProcPara:
          session.startParams.procPara[0] = '\0';
          break;
        default:
          break;
      }
    });
  } catch (...) {
    // The library's thread must never see an exception of ours.
  }
  return 0;
}

}  // namespace launcher
