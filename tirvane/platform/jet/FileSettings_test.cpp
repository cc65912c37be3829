// The journal mode of new and existing files, the synchronisation setting,
// and files whose folder or side files cannot be written.
#include "platform/jet/FileSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "dataaccess/DataAccessTesting.h"
#include "platform/jet/JetErrors.h"
#include "platform/jet/JetSession.h"
#include "platform/jet/JetTesting.h"

using namespace tirvane;
using namespace tirvane::testing;

namespace {

std::string settings(const std::string& values) {
  return "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\SOFTWARE\\ZARN\\Database Files]\n" + values;
}

std::string pragma(const ConnectionPtr& c, const std::string& name) {
  jet::PreparedStatement st(jet::jetSessionOf(c).handle(), "PRAGMA " + name);
  st.step();
  return st.text(0);
}

std::string journalOf(const std::string& path) { return pragma(openDatabaseFile(path), "journal_mode"); }

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The exit code of body run in a child process that has no right to write
// other users' files and folders (root gives up its rights there).
int inUnprivilegedChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    int rc = 91;
    try {
      rc = body();
    } catch (...) {
    }
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(JournalMode, NewFilesUseTheWriteAheadLogUnlessToldOtherwise) {
  testsupport::ScratchDir dir;
  {
    IsolatedRegistry registry;
    createDatabaseFile(dir.file("default.mdb"));
    createDatabaseFile(dir.file("delete.mdb"), JournalMode::Delete);
    EXPECT_EQ(journalOf(dir.file("default.mdb")), "wal");
    EXPECT_EQ(journalOf(dir.file("delete.mdb")), "delete");
  }
  {
    IsolatedRegistry registry(settings("\"Journal Mode\"=\"DELETE\"\n"));
    createDatabaseFile(dir.file("registry.mdb"));
    createDatabaseFile(dir.file("asked.mdb"), JournalMode::Wal);
    EXPECT_EQ(journalOf(dir.file("registry.mdb")), "delete");
    EXPECT_EQ(journalOf(dir.file("asked.mdb")), "wal");
  }
  {
    IsolatedRegistry registry(settings("\"Journal Mode\"=\"memory\"\n"));
    std::string description;
    EXPECT_EQ(errorOf([&] { createDatabaseFile(dir.file("bad.mdb")); }, &description), errnum::kInvalidArgument);
    EXPECT_EQ(description, "The registry value \"Journal Mode\" 'memory' is not valid: use wal or delete.");
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.mdb")));
  }
  // An existing file keeps its mode, whatever the registry says now.
  IsolatedRegistry registry(settings("\"Journal Mode\"=\"wal\"\n"));
  ConnectionPtr db = openDatabaseFile(dir.file("delete.mdb"));
  db->Execute("CREATE TABLE T ([A] LONG)");
  db->Close();
  EXPECT_EQ(journalOf(dir.file("delete.mdb")), "delete");
}

TEST(Synchronous, FullUnlessTheHostOrTheRegistryAsksForNormal) {
  DatabaseFileFixture f;
  EXPECT_EQ(pragma(f.db(), "synchronous"), "2");  // FULL: a commit survives a power cut
  {
    IsolatedRegistry registry(settings("\"Synchronous\"=\"Normal\"\n"));
    EXPECT_EQ(pragma(openDatabaseFile(f.path()), "synchronous"), "1");
    // The connection's property goes over the registry.
    ConnectionPtr c = Connection::create();
    c->setProvider(kJetProvider);
    c->setProperty("Jet OLEDB:Synchronous", Variant("full"));
    c->Open(f.path());
    EXPECT_EQ(pragma(c, "synchronous"), "2");
    c->setProperty("Jet OLEDB:Synchronous", Variant("NORMAL"));
    EXPECT_EQ(pragma(c, "synchronous"), "1");
    EXPECT_EQ(errorOf([&] { c->setProperty("Jet OLEDB:Synchronous", Variant("off")); }), errnum::kInvalidArgument);
    EXPECT_EQ(pragma(c, "synchronous"), "1");
  }
  IsolatedRegistry registry(settings("\"Synchronous\"=\"off\"\n"));
  std::string description;
  EXPECT_EQ(errorOf([&] { openDatabaseFile(f.path()); }, &description), errnum::kInvalidArgument);
  EXPECT_EQ(description, "The registry value \"Synchronous\" 'off' is not valid: use full or normal.");
}

// A file in a folder its user cannot write: a file with a rollback journal
// can be read but not written; one with a write-ahead log cannot even be read,
// since its side files cannot be made. Both give a clear error and the file
// stays as it was.
TEST(BadLocation, ReadOnlyFolderGivesAClearErrorAndLeavesTheFileAlone) {
  IsolatedRegistry registry;
  testsupport::ScratchDir dir;
  const std::string folder = dir.file("ro");
  std::filesystem::create_directory(folder);
  ::chmod(dir.path().c_str(), 0755);  // others may pass through the scratch folder
  for (JournalMode mode : {JournalMode::Wal, JournalMode::Delete}) {
    const std::string path = folder + (mode == JournalMode::Wal ? "/wal.mdb" : "/delete.mdb");
    createDatabaseFile(path, mode);
    openDatabaseFile(path)->Execute("CREATE TABLE T ([A] LONG)");
  }
  ::chmod(folder.c_str(), 0555);
  const std::string walBefore = fileBytes(folder + "/wal.mdb");
  const std::string deleteBefore = fileBytes(folder + "/delete.mdb");
  const int rc = inUnprivilegedChild([&] {
    std::string description;
    if (errorOf([&] { openDatabaseFile(folder + "/wal.mdb")->Execute("SELECT * FROM T"); }, &description) !=
            errnum::kPermissionDenied ||
        description.find("side files ('-wal', '-shm') cannot be created") == std::string::npos) {
      std::cerr << description << '\n';
      return 1;
    }
    ConnectionPtr db = openDatabaseFile(folder + "/delete.mdb");
    if (rowsText(db->Execute("SELECT COUNT(*) FROM T")) != "0") return 2;
    if (errorOf([&] { db->Execute("INSERT INTO T ([A]) VALUES (1)"); }, &description) != errnum::kPermissionDenied ||
        description.find("read-only") == std::string::npos)
      return 3;
    return 0;
  });
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(fileBytes(folder + "/wal.mdb"), walBefore);
  EXPECT_EQ(fileBytes(folder + "/delete.mdb"), deleteBefore);
}

TEST(BadLocation, SideFilesThatCannotBeWrittenGiveAClearError) {
  IsolatedRegistry registry;
  testsupport::ScratchDir dir;
  const std::string path = dir.file("blocked.mdb");
  createDatabaseFile(path, JournalMode::Wal);
  openDatabaseFile(path)->Execute("CREATE TABLE T ([A] LONG)");
  const std::string before = fileBytes(path);
  std::filesystem::create_directory(path + "-shm");  // where the shared-memory file has to go
  // It can be read (from a private copy of the index), not written.
  ConnectionPtr db = openDatabaseFile(path);
  EXPECT_EQ(rowsText(db->Execute("SELECT COUNT(*) FROM T")), "0");
  std::string description;
  EXPECT_EQ(errorOf([&] { db->Execute("INSERT INTO T ([A]) VALUES (1)"); }, &description), errnum::kPermissionDenied);
  EXPECT_NE(description.find("side files ('-wal', '-shm') cannot be written"), std::string::npos) << description;
  db->Close();
  EXPECT_EQ(fileBytes(path), before);
  // A new file cannot be created there either, and nothing is left behind.
  std::filesystem::create_directory(dir.file("new.mdb-wal"));
  EXPECT_NE(errorOf([&] { createDatabaseFile(dir.file("new.mdb"), JournalMode::Wal); }), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.mdb")));
  std::filesystem::remove(path + "-shm");
  EXPECT_EQ(rowsText(openDatabaseFile(path)->Execute("SELECT COUNT(*) FROM T")), "0");
}

}  // namespace
