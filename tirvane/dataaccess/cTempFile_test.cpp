// Temporary files: the ZARN folder under the system's temporary folder, new
// empty files with unique names, and the fall-back to the library's folder.
#include "dataaccess/cTempFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "ScratchDir.h"
#include "dataaccess/DataAccessTesting.h"

using namespace tirvane;
using tirvane::testing::ScopedEnv;
using tirvane::testsupport::ScratchDir;
namespace fs = std::filesystem;

namespace {

TEST(cTempFile, TmpPathIsTheZarnFolderOfTheTemporaryFolder) {
  ScratchDir dir;
  for (const std::string& tmp : {dir.path().string(), dir.path().string() + "/"}) {
    ScopedEnv env("TMPDIR", tmp);
    EXPECT_EQ(cTempFile::GetTmpPath(), dir.file("ZARN") + "/");
    EXPECT_TRUE(fs::is_directory(dir.file("ZARN")));
  }
  ScopedEnv none("TMPDIR", std::nullopt);
  EXPECT_EQ(cTempFile::GetTmpPath(), "/tmp/ZARN/");
}

TEST(cTempFile, NewEmptyFilesWithUniqueNames) {
  ScratchDir dir;
  ScopedEnv env("TMPDIR", dir.path().string());
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string folder;
    const std::string name = cTempFile::GetTempFile(folder);
    EXPECT_EQ(folder, dir.file("ZARN") + "/");
    EXPECT_EQ(name.rfind(folder + "T", 0), 0u) << name;
    EXPECT_EQ(fs::path(name).extension(), ".tmp");
    EXPECT_TRUE(fs::exists(name));
    EXPECT_EQ(fs::file_size(name), 0u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);

  // A folder of the caller's, given without the trailing slash, is kept as given.
  fs::create_directories(dir.file("mine"));
  std::string mine = dir.file("mine");
  const std::string name = cTempFile::GetTempFile(mine);
  EXPECT_EQ(mine, dir.file("mine"));
  EXPECT_EQ(fs::path(name).parent_path(), fs::path(dir.file("mine")));
}

TEST(cTempFile, UnusableFolderFallsBackToTheLibraryFolder) {
  ScratchDir dir;
  std::ofstream(dir.file("plain")) << "x";
  ScopedEnv env("TMPDIR", dir.file("plain"));
  std::string folder;
  const std::string name = cTempFile::GetTempFile(folder);
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(fs::exists(name));
  EXPECT_NE(folder, dir.file("plain/ZARN/"));
  EXPECT_EQ(folder.back(), '/');
  // The folder that holds the library file itself.
  bool holdsLibrary = false;
  for (const auto& entry : fs::directory_iterator(folder))
    holdsLibrary |= entry.path().filename().string().rfind("libtirvane.so", 0) == 0;
  EXPECT_TRUE(holdsLibrary) << folder;
  fs::remove(name);
}

}  // namespace
