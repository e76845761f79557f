// The standalone windows of the real Pulldock.exe: their classes and geometry, the
// skin's hover look and buttons driven by real messages, the main window following
// the skin, and the progress window's bars and numbers read back from the screen.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/png/png_bgra.h"
#include "launcher/wintests/launcher_harness.h"
#include "testbed/testkit/message_wait.h"
#include "testbed/testkit/process.h"
#include "testbed/testkit/windows_path.h"

namespace {

using harness::InstallFolder;
using testbed::Process;

constexpr DWORD kWaitMs = 20000;
// wParam carries the channel and lParam the percentage; channels 0 and 1 feed the upper and lower
// bar, as ShowProgress sends them.
constexpr UINT kHostProgress = 2525;

// The first section name matches the pid and game values that Start passes on the command line, so
// change them together.
const char kServerIni[] =
    "[web_kvrq]\r\nvd_host=http://127.0.0.1/login\r\nexe_file=Orvane.exe\r\n"
    "res_host=127.0.0.1:9/\r\nres_host_spare=127.0.0.1:9/\r\n"
    "[Default]\r\nres_host=127.0.0.1:9/\r\nres_host_spare=127.0.0.1:9/\r\n";

// Start copies exactly these files. A name passed in `missing` must match an entry letter for
// letter, or the image is copied after all.
const char* const kImages[] = {"bgc.png",        "min_n.png",      "min_h.png",
                               "close_n.png",    "close_h.png",    "progress_1.png",
                               "progress_2.png", "progress_vd_bg.png"};

// Button plates of the shipped images (see the image script).
constexpr COLORREF kPlateNormal = RGB(0x34, 0x47, 0x6e);
// The hover colours must stay further from the normal plate than Near tolerates: here red differs
// by 0x4a - 0x34 = 22, well above 6.
constexpr COLORREF kMinimiseHover = RGB(0x4a, 0x78, 0xc8);
constexpr COLORREF kCloseHover = RGB(0xd2, 0x32, 0x3c);
// Top-left corners of the buttons, relative to the skin. The hover cases take column 23 as the
// last one inside a button and column 25 as outside it.
constexpr POINT kMinimiseAt = {909, 65};
constexpr POINT kCloseAt = {940, 65};
constexpr COLORREF kTextColour = RGB(255, 200, 0);

std::string DistFile(const char* name) {
  return testbed::EnvironmentPath("ZW_DIST_DIR") + "\\" + name;
}

RECT WindowRect(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return rect;
}

// Pixels of a screen area, as the user sees them.
class ScreenShot {
 public:
  // Copies the pixels into a vector, so a shot keeps its content after the screen changes and
  // needs no GDI object once built. Whatever covers the area at this moment is captured too.
  explicit ScreenShot(const RECT& area)
      : m_width(area.right - area.left), m_height(area.bottom - area.top) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = m_width;
    // A negative height makes the bitmap top-down: row 0 is the top row, which the index in At
    // relies on.
    info.bmiHeader.biHeight = -m_height;
    info.bmiHeader.biPlanes = 1;
    // With 32 bits per pixel the rows need no padding, so a row is exactly width * 4 bytes.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, m_width, m_height, screen, area.left, area.top, SRCCOPY);
    // GDI may batch drawing calls; the flush makes sure the copy is finished before the bits are
    // read directly.
    GdiFlush();
    const auto* pixels = static_cast<const unsigned char*>(bits);
    // `bits` belongs to the bitmap and is gone after DeleteObject, so the copy has to come first.
    m_pixels.assign(pixels, pixels + static_cast<size_t>(m_width) * m_height * 4);
    // A bitmap cannot be deleted properly while it is selected, so the old one goes back into the
    // context first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
  }

  COLORREF At(int x, int y) const {
    // CLR_INVALID never equals an RGB value, so exact comparisons fail outside the shot. Near,
    // however, looks only at the three colour bytes and would take it for white.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
    // Four bytes per pixel in the order blue, green, red, unused. In a shot 800 wide, (8, 146)
    // starts at byte (146 * 800 + 8) * 4 = 467232.
    const unsigned char* pixel = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    return RGB(pixel[2], pixel[1], pixel[0]);
  }

  bool Holds(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

  // Offsets (from `origin`) of the pixels of exactly `colour` in a box of `size`.
  std::set<std::pair<int, int>> Mask(POINT origin, SIZE size, COLORREF colour) const {
    // Offsets count from `origin`, so the result compares directly with ExpectedTextMask, which
    // draws its text at (0, 0). Blended edge pixels do not match the exact colour and stay out.
    std::set<std::pair<int, int>> mask;
    for (int y = 0; y < size.cy; ++y) {
      for (int x = 0; x < size.cx; ++x) {
        if (At(origin.x + x, origin.y + y) == colour) mask.insert({x, y});
      }
    }
    return mask;
  }

 private:
  int m_width;
  int m_height;
  std::vector<unsigned char> m_pixels;
};

// The pixels that `text` sets when drawn in the default font of a device context,
// as the progress window draws its numbers.
std::set<std::pair<int, int>> ExpectedTextMask(const char* text, SIZE* extent) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // Made from the screen's context on purpose: a new memory context holds a monochrome bitmap, and
  // one compatible with it would lose the text colour.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 80, 40);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  RECT all = {0, 0, 80, 40};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Only the glyphs are painted, so the pixels around them stay black and out of the mask.
  SetBkMode(memory, TRANSPARENT);
  SetTextColor(memory, kTextColour);
  int length = static_cast<int>(strlen(text));
  TextOutA(memory, 0, 0, text, length);
  // The measured size becomes the box that ExpectNumber searches in the screen shot. Text beyond
  // the 80 by 40 bitmap would be cut off in the mask.
  GetTextExtentPoint32A(memory, text, length, extent);
  std::set<std::pair<int, int>> mask;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 80; ++x) {
      if (GetPixel(memory, x, y) == kTextColour) mask.insert({x, y});
    }
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return mask;
}

// Compares channel by channel with a tolerance of 6 in both directions: 0x34 matches 0x3a but not
// 0x3b.
bool Near(COLORREF actual, COLORREF expected) {
  auto close = [](int a, int b) { return a - b <= 6 && b - a <= 6; };
  return close(GetRValue(actual), GetRValue(expected)) &&
         close(GetGValue(actual), GetGValue(expected)) &&
         close(GetBValue(actual), GetBValue(expected));
}

std::string Hex(COLORREF colour) {
  char text[16];
  snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(colour), GetGValue(colour),
           GetBValue(colour));
  return text;
}

// Packs x into the low word and y into the high word, as mouse messages carry them.
LPARAM ClientPoint(int x, int y) { return MAKELPARAM(x, y); }

// Each test calls Start inside ASSERT_NO_FATAL_FAILURE, because a failed ASSERT in Start returns
// only from Start and the test would carry on with null handles.
class LauncherWindowsTest : public ::testing::Test {
 protected:
  // Starts a standalone launcher with the shipped images except `missing`.
  void Start(const std::set<std::string>& missing = {}) {
    for (const char* image : kImages) {
      // Skipping only avoids the copy. A file left in the folder by an earlier Start of the same
      // test has to be deleted by the caller.
      if (missing.count(image)) continue;
      ASSERT_TRUE(CopyFileA(DistFile(image).c_str(), install_.File(image).c_str(), FALSE))
          << "run the build first: " << image;
    }
    install_.WriteServerIni(kServerIni);
    // The installation folder must be the working folder, since the skin images are loaded from
    // the current folder. Images and server.ini are in place before the process starts.
    pulldock_ = harness::StartAsUser(install_.Pulldock(), "pid=web game=kvrq", install_.Path());
    ASSERT_TRUE(pulldock_.Started());
    main_ = testbed::WaitProcessWindow(pulldock_.Id(), "VexmarVD", kWaitMs);
    ASSERT_NE(main_, nullptr);
    // The two lookups below do not wait, so they depend on the other windows existing once the
    // main window is visible. A window not found leaves a null handle, which the tests check.
    ASSERT_TRUE(testbed::PumpUntil([&] { return IsWindowVisible(main_) != 0; }, kWaitMs));
    skin_ = testbed::FindProcessWindow(pulldock_.Id(), "Irregular");
    progress_ = testbed::FindProcessWindow(pulldock_.Id(), "VexmarProgressWnd");
  }

  // The colours of the two button plates on the screen.
  std::pair<COLORREF, COLORREF> ButtonPlates() {
    // Gives the launcher time to handle a message posted just before and to redraw, as nothing
    // here signals the end of drawing.
    testbed::PumpFor(300);
    RECT skin = WindowRect(skin_);
    ScreenShot shot(skin);
    // Samples 2 pixels in from the left edge and 12 down, for example (911, 77) for the minimise
    // button.
    return {shot.At(kMinimiseAt.x + 2, kMinimiseAt.y + 12),
            shot.At(kCloseAt.x + 2, kCloseAt.y + 12)};
  }

  // Shows the progress window with the given percentages, as a download would.
  ScreenShot ShowProgress(int percent1, int percent2) {
    PostMessageA(main_, kHostProgress, 0, percent1);
    PostMessageA(main_, kHostProgress, 1, percent2);
    PostMessageA(main_, kHostProgress, 7, 99);  // other channels show nothing
    ShowWindow(progress_, SW_SHOWNA);
    // The shot is read from the screen, so the window is raised above others that could cover it;
    // its place and size stay unchanged.
    SetWindowPos(progress_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    testbed::PumpFor(800);
    return ScreenShot(WindowRect(progress_));
  }

  // Compares the number's pixels in both directions: a missing glyph pixel fails, and so does a
  // leftover of an earlier number inside the text box. A failed ASSERT here ends only this helper,
  // and the test goes on.
  void ExpectNumber(const ScreenShot& shot, POINT at, const char* text) {
    SIZE extent = {};
    std::set<std::pair<int, int>> expected = ExpectedTextMask(text, &extent);
    // The window clips what runs past its edge: a wide default font (a CJK one) may.
    for (auto pixel = expected.begin(); pixel != expected.end();) {
      // erase returns the following element, so the loop has no increment of its own and stays
      // valid while it removes entries.
      pixel = shot.Holds(at.x + pixel->first, at.y + pixel->second) ? std::next(pixel)
                                                                     : expected.erase(pixel);
    }
    // Without this check, a number clipped away completely would compare two empty sets and pass.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(shot.Mask(at, extent, kTextColour), expected) << "number " << text;
  }

  // Members are destroyed in reverse order, so the process object goes before the folder its
  // program was started from.
  InstallFolder install_;
  Process pulldock_;
  HWND main_ = nullptr;
  HWND skin_ = nullptr;
  HWND progress_ = nullptr;
};

TEST_F(LauncherWindowsTest, StandaloneWindowsHaveTheirClassesPlacesAndOwners) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NE(skin_, nullptr);
  ASSERT_NE(progress_, nullptr);
  std::vector<unsigned char> pixels;
  int width = 0;
  int height = 0;
  // The expected size comes from the image itself, so a background of another size needs no change
  // here.
  ASSERT_GT(common::LoadPngBgra(DistFile("bgc.png").c_str(), &pixels, &width, &height), 0);
  int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  int screenHeight = GetSystemMetrics(SM_CYSCREEN);

  // Skin: layered, captionless, the background's size, centred.
  RECT skin = WindowRect(skin_);
  // Both halves are rounded separately, which matters for odd sizes: with a screen of 1920 and an
  // image of 1001 this gives 960 - 500 = 460, while halving the difference would give 459.
  EXPECT_EQ(skin.left, screenWidth / 2 - width / 2);
  EXPECT_EQ(skin.top, screenHeight / 2 - height / 2);
  EXPECT_EQ(skin.right - skin.left, width);
  EXPECT_EQ(skin.bottom - skin.top, height);
  EXPECT_TRUE(GetWindowLongA(skin_, GWL_EXSTYLE) & WS_EX_LAYERED);
  LONG style = GetWindowLongA(skin_, GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  // Comparing with the whole mask demands every one of these bits; a plain truth test would pass
  // with a single one.
  EXPECT_EQ(style & (WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS),
            WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
  EXPECT_TRUE(IsWindowVisible(skin_));
  EXPECT_EQ(GetWindow(skin_, GW_OWNER), nullptr);

  // Main window on the skin, owned by it; the page's window fills it.
  RECT main = WindowRect(main_);
  // These are the values of kMainOffsetX and kMainOffsetY, written out here and in the move tests,
  // so a change in the header must be repeated in them.
  EXPECT_EQ(main.left, skin.left + 331);
  EXPECT_EQ(main.top, skin.top + 139);
  EXPECT_EQ(main.right - main.left, 635);
  EXPECT_EQ(main.bottom - main.top, 430);
  EXPECT_EQ(GetWindow(main_, GW_OWNER), skin_);
  HWND browser = FindWindowExA(main_, nullptr, "VexmarBrowser", nullptr);
  ASSERT_NE(browser, nullptr);
  RECT page = WindowRect(browser);
  EXPECT_EQ(page.left, main.left);
  EXPECT_EQ(page.top, main.top);
  EXPECT_EQ(page.right - page.left, 635);
  EXPECT_EQ(page.bottom - page.top, 430);

  // Progress window: hidden until a download runs, centred, owned by the skin.
  RECT progress = WindowRect(progress_);
  EXPECT_FALSE(IsWindowVisible(progress_));
  // Here the difference is halved: on a 1920 by 1080 screen the window belongs at (560, 461).
  EXPECT_EQ(progress.left, (screenWidth - 800) / 2);
  EXPECT_EQ(progress.top, (screenHeight - 157) / 2);
  EXPECT_EQ(progress.right - progress.left, 800);
  EXPECT_EQ(progress.bottom - progress.top, 157);
  EXPECT_EQ(GetWindow(progress_, GW_OWNER), skin_);
}

TEST_F(LauncherWindowsTest, MissingSkinImageLeavesThePageAndProgressWindowsUnowned) {
  // One missing image is enough to lose the whole skin, whether it is the background or a hover
  // picture.
  for (const char* missing : {"bgc.png", "close_h.png"}) {
    SCOPED_TRACE(missing);
    // Both passes share one folder. The first pass copied close_h.png, so it has to be removed
    // before the second; Start then brings bgc.png back.
    DeleteFileA(install_.File(missing).c_str());
    ASSERT_NO_FATAL_FAILURE(Start({missing}));
    EXPECT_EQ(skin_, nullptr);
    ASSERT_NE(progress_, nullptr);
    EXPECT_EQ(GetWindow(main_, GW_OWNER), nullptr);
    EXPECT_EQ(GetWindow(progress_, GW_OWNER), nullptr);
    // The next pass reuses the folder and overwrites the fixture's handles, so this launcher has
    // to end first.
    pulldock_.Kill();
    testbed::PumpFor(200);
  }
}

TEST_F(LauncherWindowsTest, HoverDrawsTheButtonUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NE(skin_, nullptr);
  struct Case {
    const char* where;
    POINT point;
    COLORREF minimise;
    COLORREF close;
  } cases[] = {
      {"close", {kCloseAt.x + 12, kCloseAt.y + 12}, kPlateNormal, kCloseHover},
      {"minimise", {kMinimiseAt.x + 12, kMinimiseAt.y + 12}, kMinimiseHover, kPlateNormal},
      {"close's last column", {kCloseAt.x + 23, kCloseAt.y + 12}, kPlateNormal, kCloseHover},
      {"right of close", {kCloseAt.x + 25, kCloseAt.y + 12}, kPlateNormal, kPlateNormal},
      {"minimise's first row", {kMinimiseAt.x + 12, kMinimiseAt.y}, kMinimiseHover, kPlateNormal},
      {"the skin", {500, 300}, kPlateNormal, kPlateNormal},
  };
  std::pair<COLORREF, COLORREF> plates = ButtonPlates();
  EXPECT_TRUE(Near(plates.first, kPlateNormal)) << Hex(plates.first);
  EXPECT_TRUE(Near(plates.second, kPlateNormal)) << Hex(plates.second);
  // The cases share one launcher and their order matters: each also proves that the previous hover
  // look is gone, as when the close button must turn normal once the pointer is on minimise.
  for (const Case& test : cases) {
    PostMessageA(skin_, WM_MOUSEMOVE, 0, ClientPoint(test.point.x, test.point.y));
    plates = ButtonPlates();
    EXPECT_TRUE(Near(plates.first, test.minimise)) << test.where << ": " << Hex(plates.first);
    EXPECT_TRUE(Near(plates.second, test.close)) << test.where << ": " << Hex(plates.second);
  }
}

TEST_F(LauncherWindowsTest, ButtonsAskToExitAndMinimiseAndOthersShowOrHideTheSkin) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NE(skin_, nullptr);

  // Close: the exit question; Cancel keeps everything, with the close button normal.
  PostMessageA(skin_, WM_MOUSEMOVE, 0, ClientPoint(kCloseAt.x + 12, kCloseAt.y + 12));
  // The press alone must trigger the button; no release is ever sent.
  PostMessageA(skin_, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(kCloseAt.x + 12, kCloseAt.y + 12));
  harness::MessageBoxSeen box = harness::WaitMessageBox(pulldock_.Id(), kWaitMs);
  ASSERT_NE(box.window, nullptr);
  EXPECT_EQ(box.title, "Zarnhold");
  EXPECT_EQ(GetWindow(box.window, GW_OWNER), skin_);
  harness::PressButton(box.window, IDCANCEL);
  EXPECT_TRUE(testbed::WaitWindowGone(box.window, kWaitMs));
  EXPECT_TRUE(pulldock_.Running());
  EXPECT_TRUE(IsWindowVisible(skin_));
  // The last pointer position sent was on the close button, so a normal plate shows that the hover
  // look was dropped without another mouse move.
  EXPECT_TRUE(Near(ButtonPlates().second, kPlateNormal));

  // Other programs hide (10003) and show (10002) the skin.
  PostMessageA(skin_, 10003, 0, 0);
  EXPECT_TRUE(testbed::PumpUntil([&] { return !IsWindowVisible(skin_); }, kWaitMs));
  // A hidden window still receives messages, so the same handle can be used to bring it back.
  PostMessageA(skin_, 10002, 0, 0);
  EXPECT_TRUE(testbed::PumpUntil([&] { return IsWindowVisible(skin_) != 0; }, kWaitMs));

  // Minimise: the page's window, then the skin.
  PostMessageA(skin_, WM_LBUTTONDOWN, MK_LBUTTON,
               ClientPoint(kMinimiseAt.x + 12, kMinimiseAt.y + 12));
  EXPECT_TRUE(testbed::PumpUntil([&] { return IsIconic(main_) && IsIconic(skin_); }, kWaitMs));
  EXPECT_TRUE(pulldock_.Running());

  // The skin's close command asks too; OK ends the launcher.
  PostMessageA(skin_, WM_SYSCOMMAND, SC_CLOSE, 0);
  // The skin is still minimised from the step before, so the question has to appear in that state
  // as well.
  box = harness::WaitMessageBox(pulldock_.Id(), kWaitMs);
  ASSERT_NE(box.window, nullptr);
  EXPECT_EQ(box.title, "Zarnhold");
  harness::PressButton(box.window, IDOK);
  EXPECT_EQ(pulldock_.WaitExit(kWaitMs), 0);
}

TEST_F(LauncherWindowsTest, MovingTheSkinCarriesTheMainWindow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NE(skin_, nullptr);
  struct Move {
    int dx;
    int dy;
  } moves[] = {{40, 25}, {-120, -60}};
  // Each move starts from where the last one ended, so the second also shows that the offset does
  // not drift.
  for (const Move& move : moves) {
    RECT skin = WindowRect(skin_);
    SetWindowPos(skin_, nullptr, skin.left + move.dx, skin.top + move.dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    int left = skin.left + move.dx + 331;
    int top = skin.top + move.dy + 139;
    // The main window follows later, in another process, so its position is polled. The width
    // check catches a move that also resizes it.
    EXPECT_TRUE(testbed::PumpUntil(
        [&] {
          RECT main = WindowRect(main_);
          return main.left == left && main.top == top && main.right - main.left == 635;
        },
        kWaitMs))
        << "move by " << move.dx << ", " << move.dy;
  }
}

// A real drag with the mouse, outside the buttons: the skin moves, the main window
// follows, and the launcher answers messages afterwards (no move loop is left open).
TEST_F(LauncherWindowsTest, DraggingTheSkinWithTheMouseCarriesTheMainWindow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NE(skin_, nullptr);
  RECT skin = WindowRect(skin_);
  // 500 pixels from the left is well clear of the buttons, which begin at 909, so the press lands
  // on the bare skin.
  POINT grip = {skin.left + 500, skin.top + 60};
  SetCursorPos(grip.x, grip.y);
  testbed::PumpFor(200);
  // Without the absolute flag dx and dy are relative, and the system's pointer speed settings may
  // scale them. That is why the test asks only that the skin moved, not how far.
  auto mouse = [](DWORD flags, LONG dx, LONG dy) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
    testbed::PumpFor(100);
  };
  mouse(MOUSEEVENTF_LEFTDOWN, 0, 0);
  for (int step = 0; step < 6; ++step) mouse(MOUSEEVENTF_MOVE, 10, 5);
  mouse(MOUSEEVENTF_LEFTUP, 0, 0);
  testbed::PumpFor(500);

  RECT moved = WindowRect(skin_);
  EXPECT_NE(moved.left, skin.left) << "the skin did not move";
  // The main window follows the skin's last move on its own message: under load, later.
  RECT main = {};
  // Both windows are read again on each poll, as the skin itself may still be moving. The result
  // is not checked here because the comparisons below report the actual numbers.
  testbed::PumpUntil(
      [&] {
        moved = WindowRect(skin_);
        main = WindowRect(main_);
        return main.left == moved.left + 331 && main.top == moved.top + 139;
      },
      kWaitMs);
  EXPECT_EQ(main.left, moved.left + 331);
  EXPECT_EQ(main.top, moved.top + 139);
  DWORD_PTR answer = 0;
  // WM_NULL has no effect, so a non-zero result within 5 seconds simply means that the main
  // window's thread is handling messages again.
  EXPECT_NE(SendMessageTimeoutA(main_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0);
}

TEST_F(LauncherWindowsTest, ProgressWindowDrawsBothBarsAndTheirNumbers) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NE(progress_, nullptr);
  std::vector<unsigned char> bar;
  int barWidth = 0;
  int barHeight = 0;
  ASSERT_GT(common::LoadPngBgra(DistFile("progress_1.png").c_str(), &bar, &barWidth, &barHeight),
            0);
  COLORREF background = RGB(0x0b, 0x11, 0x1c);  // the bars' slot in the background image

  ScreenShot shot = ShowProgress(45, 80);
  // Bars start 6 pixels from the left and are cut to their percentage of the image width.
  // Multiplying before dividing keeps the integer result exact to the pixel.
  int end1 = 6 + 45 * barWidth / 100;
  int end2 = 6 + 80 * barWidth / 100;
  // The samples lie 2 pixels either side of the computed end, leaving room for small rounding
  // differences. Inside the bar any colour but the slot's will do, since the bar is a picture.
  EXPECT_FALSE(Near(shot.At(end1 - 2, 127), background)) << Hex(shot.At(end1 - 2, 127));
  EXPECT_TRUE(Near(shot.At(end1 + 2, 127), background)) << Hex(shot.At(end1 + 2, 127));
  EXPECT_FALSE(Near(shot.At(end2 - 2, 146), background)) << Hex(shot.At(end2 - 2, 146));
  EXPECT_TRUE(Near(shot.At(end2 + 2, 146), background)) << Hex(shot.At(end2 + 2, 146));
  ExpectNumber(shot, {753, 120}, "45 %");
  ExpectNumber(shot, {753, 139}, "80 %");

  // Reuses the same window, so the second bar has to shrink from 80 to 0 and its old pixels must
  // be cleared.
  shot = ShowProgress(100, 0);
  EXPECT_FALSE(Near(shot.At(6 + barWidth - 2, 127), background));
  EXPECT_TRUE(Near(shot.At(8, 146), background));
  ExpectNumber(shot, {753, 120}, "100 %");
  ExpectNumber(shot, {753, 139}, "0 %");
}

TEST_F(LauncherWindowsTest, ProgressWindowDrawsPlainBarsWithoutItsImages) {
  // Only the background is missing, yet plain bars are expected too: the two bar images that are
  // present must not be used on their own.
  ASSERT_NO_FATAL_FAILURE(Start({"progress_vd_bg.png"}));
  ASSERT_NE(progress_, nullptr);
  const COLORREF kPlainBackground = RGB(22, 32, 50);
  const COLORREF kPlainTrack = RGB(10, 16, 28);
  const COLORREF kPlainBar = RGB(72, 160, 255);
  ScreenShot shot = ShowProgress(45, 80);
  // Plain bars have a fixed full width of 740, so 45 percent ends at 6 + 333 = 339 and 80 percent
  // at 6 + 592 = 598.
  int end1 = 6 + 45 * 740 / 100;
  int end2 = 6 + 80 * 740 / 100;
  EXPECT_TRUE(Near(shot.At(400, 40), kPlainBackground)) << Hex(shot.At(400, 40));
  EXPECT_TRUE(Near(shot.At(end1 - 2, 127), kPlainBar)) << Hex(shot.At(end1 - 2, 127));
  EXPECT_TRUE(Near(shot.At(end1 + 2, 127), kPlainTrack)) << Hex(shot.At(end1 + 2, 127));
  EXPECT_TRUE(Near(shot.At(end2 - 2, 146), kPlainBar));
  EXPECT_TRUE(Near(shot.At(end2 + 2, 146), kPlainTrack));
  ExpectNumber(shot, {753, 120}, "45 %");
  ExpectNumber(shot, {753, 139}, "80 %");
}

}  // namespace
