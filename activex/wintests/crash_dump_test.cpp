// The crash dump handler in real processes: a process that loaded the DLL and then
// crashes leaves a minidump beside its executable; unloading the DLL puts the
// process's previous filter back.
#include "activex/wintests/test_support.h"

namespace {

const char kDumpName[] = "_Addr0000000000001234.dmp";

LONG WINAPI ProbeFilter(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }

// The filter installed right now (read by swapping it out and back).
LPTOP_LEVEL_EXCEPTION_FILTER CurrentFilter() {
  LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(ProbeFilter);
  SetUnhandledExceptionFilter(current);
  return current;
}

int CountDumps(const std::string& folder) {
  WIN32_FIND_DATAA found;
  common::ScopedFindHandle search(FindFirstFileA((folder + "\\*.dmp").c_str(), &found));
  if (!search) return 0;
  int count = 0;
  do ++count;
  while (FindNextFileA(search.Get(), &found));
  return count;
}

TEST(CrashDump, CrashingProcessLeavesOneDumpBesideItsExecutable) {
  std::string folder = axtest::MakeInstallFolder("crash-install", "");
  std::string child = folder + "\\crash_child.exe";
  std::string built = testbed::ProgramFolder() + "\\activex_crash_child.exe";
  ASSERT_TRUE(CopyFileA(built.c_str(), child.c_str(), FALSE));
  std::string command = "\"" + child + "\" \"" + folder + "\\MSZarnGameWebPlugin_X64.dll\"";

  // Two crashes at the same address overwrite the same file.
  for (int run = 0; run < 2; ++run) {
    DWORD code = testbed::RunProcess(command, 60000).exitCode;
    EXPECT_EQ(code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) << "run " << run;
    std::string dump = testbed::ReadWholeFile(folder + "\\" + kDumpName);
    ASSERT_GE(dump.size(), 4u) << "no dump after run " << run;
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
    EXPECT_EQ(CountDumps(folder), 1);
  }
}

TEST(CrashDump, UnloadingRestoresThePreviousFilter) {
  std::string folder = axtest::MakeInstallFolder("filter-install", "");
  LPTOP_LEVEL_EXCEPTION_FILTER before = CurrentFilter();
  common::ScopedModule plugin(LoadLibraryA((folder + "\\MSZarnGameWebPlugin_X64.dll").c_str()));
  ASSERT_TRUE(plugin.Valid());
  LPTOP_LEVEL_EXCEPTION_FILTER installed = CurrentFilter();
  EXPECT_NE(installed, before);
  MEMORY_BASIC_INFORMATION region = {};
  VirtualQuery(reinterpret_cast<void*>(installed), &region, sizeof(region));
  EXPECT_EQ(region.AllocationBase, plugin.Get()) << "the installed filter is not the DLL's";
  ASSERT_TRUE(plugin.Close());
  EXPECT_EQ(CurrentFilter(), before);
}

}  // namespace
