// The launcher's library search in a process of its own, in a folder of its own (the
// program folder must start without the hall's library): a library planted in the
// current folder is not loaded once the current folder is out of the search order,
// and the hall's library is taken from the program folder only.
#include "launcher/hall/library_search.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "launcher/hall/game_hall.h"
#include "launcher/shell/session.h"
#include "launcher/hall/wintests/hall_standins.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/temp_folder.h"
#include "testbed/testkit/windows_path.h"

namespace {

// A current folder that holds a planted copy of the hall's library stand-in.
class PlantedFolder {
 public:
  explicit PlantedFolder(const char* plantedName) {
    GetCurrentDirectoryA(MAX_PATH, m_saved);
    m_planted = m_folder.File(plantedName);
    CopyFileA(hall_test::LibraryStandIn().c_str(), m_planted.c_str(), FALSE);
    SetCurrentDirectoryA(m_folder.Path().c_str());
  }
  ~PlantedFolder() { SetCurrentDirectoryA(m_saved); }
  PlantedFolder(const PlantedFolder&) = delete;
  PlantedFolder& operator=(const PlantedFolder&) = delete;

  const std::string& planted() const { return m_planted; }
  std::string File(const char* name) const { return m_folder.File(name); }

 private:
  testbed::TempFolder m_folder{"zw-planted-"};
  std::string m_planted;
  char m_saved[MAX_PATH] = {};
};

// Runs first (tests of one file run in order): the process still has the system's
// default search order.
TEST(LibrarySearch, ALibraryPlantedInTheCurrentFolderIsNotLoadedByName) {
  PlantedFolder current("zw_planted.dll");
  ASSERT_TRUE(testbed::PathExists(current.planted()));
  // The fault this guards against: by default the current folder is searched.
  HMODULE before = LoadLibraryA("zw_planted.dll");
  ASSERT_NE(before, nullptr) << "the default search order no longer includes the current folder";
  FreeLibrary(before);

  launcher::RemoveCurrentFolderFromLibrarySearch();
  HMODULE after = LoadLibraryA("zw_planted.dll");
  EXPECT_EQ(after, nullptr);
  if (after) FreeLibrary(after);
  // System libraries and full paths still load.
  HMODULE system = LoadLibraryA("version.dll");
  EXPECT_NE(system, nullptr);
  if (system) FreeLibrary(system);
  HMODULE byPath = LoadLibraryA(current.planted().c_str());
  EXPECT_NE(byPath, nullptr);
  if (byPath) FreeLibrary(byPath);
}

TEST(LibrarySearch, TheHallLibraryIsTakenFromTheProgramFolderOnly) {
  launcher::RemoveCurrentFolderFromLibrarySearch();
  std::string besideProgram = testbed::ProgramFolder() + "\\QQGameProcMsgHelper.dll";
  DeleteFileA(besideProgram.c_str());  // left by an earlier run
  ASSERT_FALSE(testbed::PathExists(besideProgram));

  PlantedFolder current("QQGameProcMsgHelper.dll");
  launcher::Session session;
  std::string log = current.File("hall-library.log");
  SetEnvironmentVariableA("ZW_HALL_LOG", log.c_str());
  EXPECT_FALSE(launcher::ConnectHall(session, "para-1"));  // only the planted copy exists
  EXPECT_FALSE(testbed::PathExists(log));
  EXPECT_EQ(GetModuleHandleA("QQGameProcMsgHelper.dll"), nullptr);

  ASSERT_TRUE(CopyFileA(hall_test::LibraryStandIn().c_str(), besideProgram.c_str(), FALSE));
  EXPECT_TRUE(launcher::ConnectHall(session, "para-1"));
  EXPECT_TRUE(hall_test::HasLine(hall_test::ReadLines(log), "create"));
  char loaded[MAX_PATH] = {};
  GetModuleFileNameA(GetModuleHandleA("QQGameProcMsgHelper.dll"), loaded, MAX_PATH);
  EXPECT_EQ(0, lstrcmpiA(loaded, besideProgram.c_str())) << loaded;
  SetEnvironmentVariableA("ZW_HALL_LOG", nullptr);
}

}  // namespace
