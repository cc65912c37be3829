// Several processes on one database file, as several copies of a host run:
// host transactions (BeginTrans, ExecuteCommand, CommitTrans) from four
// writer processes and plain reads from a fifth, and writers killed in the
// middle of their transactions. The file must stay whole, every committed
// transaction complete and none half there. TIRVANE_LOAD_TRANSACTIONS sets
// the transactions per writer (few by default, the full count from the
// load benchmark script).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "dataaccess/DataAccessTesting.h"
#include "platform/jet/JetTesting.h"
#include "spemulation/ProcedureStore.h"
#include "tirvane/DatabaseFile.h"
#include "tirvane/cDataAccess.h"

using namespace tirvane;
using namespace tirvane::testing;

namespace {

using Clock = std::chrono::steady_clock;

int transactionsPerWriter() {
  const char* v = std::getenv("TIRVANE_LOAD_TRANSACTIONS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 40;
}

// A file with two tables a transaction writes together, and the procedure that writes them.
std::string makeLoadFile(const testsupport::ScratchDir& dir, JournalMode mode) {
  const std::string path = dir.file("load.mdb");
  createDatabaseFile(path, mode);
  ConnectionPtr db = openDatabaseFile(path);
  db->Execute("CREATE TABLE [_zarn_StoredProcs] ([spName] TEXT(255) NOT NULL PRIMARY KEY, [spSQL] MEMO)");
  db->Execute("CREATE TABLE Orders ([Worker] LONG, [Seq] LONG, [Amount] DOUBLE)");
  db->Execute("CREATE TABLE Totals ([Worker] LONG PRIMARY KEY, [N] LONG)");
  for (int w = 0; w < 8; ++w) db->Execute("INSERT INTO Totals ([Worker], [N]) VALUES (" + std::to_string(w) + ", 0)");
  StoreProcedure(db, "CREATE PROCEDURE AddOrder @Worker int, @Seq int AS\r\n"
                     "INSERT INTO Orders (Worker, Seq, Amount) VALUES (@Worker, @Seq, 1.5)\r\n"
                     "UPDATE Totals SET N = N + 1 WHERE Worker = @Worker");
  db->Close();
  return path;
}

// A host on the file, as each process sets one up.
void setUpHost(cDataAccess& da, const std::string& path) {
  da.setDBConnection(path);
  da.setDatabaseName("Load");
  da.setUsername("load");
}

// Starts body in a child process; the child's exit code is what body returns.
pid_t startProcess(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int rc = 99;
    try {
      rc = body();
    } catch (...) {
    }
    _exit(rc);
  }
  return pid;
}

int exitCodeOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Integrity of the file, and whether every worker's total matches its orders.
void expectWholeAndConsistent(const std::string& path) {
  ConnectionPtr db = openDatabaseFile(path);
  EXPECT_EQ(rowsText(db->Execute("SELECT COUNT(*) FROM Totals AS T WHERE T.[N] <> "
                                 "(SELECT COUNT(*) FROM Orders AS O WHERE O.[Worker] = T.[Worker])")),
            "0");
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
  sqlite3_finalize(st);
  sqlite3_close_v2(raw);
}

// One writer: its transactions one after the other. Writes "failures" and
// then each transaction's latency in microseconds to its report file.
int runWriter(const std::string& path, int worker, int count, const std::string& report) {
  cDataAccess da;
  setUpHost(da, path);
  std::vector<int64_t> micros;
  int failures = 0;
  std::string firstError;
  for (int seq = 0; seq < count; ++seq) {
    const auto start = Clock::now();
    try {
      da.BeginTrans();
      da.ExecuteCommand("AddOrder", Variant::array({Variant(int32_t(worker)), Variant(int32_t(seq))}));
      da.CommitTrans();
    } catch (const Error& e) {
      ++failures;
      if (firstError.empty()) firstError = e.what();
      try {
        da.RollbackTrans();
      } catch (const Error&) {
        // No transaction was left open.
      }
    }
    micros.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
  }
  std::ofstream out(report);
  out << failures << '\n';
  for (int64_t m : micros) out << m << '\n';
  if (!firstError.empty()) std::fprintf(stderr, "writer %d: %s\n", worker, firstError.c_str());
  return 0;
}

struct LoadFigures {
  int failures = 0;
  size_t transactions = 0;
  double p50Ms = 0, p99Ms = 0, maxMs = 0;
};

LoadFigures readReports(const std::vector<std::string>& reports) {
  LoadFigures f;
  std::vector<int64_t> all;
  for (const std::string& r : reports) {
    std::ifstream in(r);
    int failures = 0;
    in >> failures;
    f.failures += failures;
    for (int64_t m; in >> m;) all.push_back(m);
  }
  std::sort(all.begin(), all.end());
  f.transactions = all.size();
  if (!all.empty()) {
    f.p50Ms = all[all.size() / 2] / 1000.0;
    f.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)] / 1000.0;
    f.maxMs = all.back() / 1000.0;
  }
  return f;
}

class MultiProcessLoad : public ::testing::TestWithParam<JournalMode> {};

TEST_P(MultiProcessLoad, FourWritersAndAReaderLoseAndFailNothing) {
  IsolatedRegistry registry;
  testsupport::ScratchDir dir("tirvane-load");
  const std::string path = makeLoadFile(dir, GetParam());
  const int count = transactionsPerWriter();
  constexpr int kWriters = 4;
  const std::string done = dir.file("writers-done");
  const std::string readerReport = dir.file("reader.txt");
  // The reader reads with ExecuteSQL, as a host shows data, until the writers are done.
  const pid_t reader = startProcess([&] {
    cDataAccess da;
    setUpHost(da, path);
    int reads = 0, failures = 0;
    std::string firstError;
    while (::access(done.c_str(), F_OK) != 0) {
      try {
        RecordsetPtr rs = da.ExecuteSQL("SELECT COUNT(*) FROM Orders", true);
        if (!rs || rs->EndOfFile()) ++failures;
      } catch (const Error& e) {
        ++failures;
        if (firstError.empty()) firstError = e.what();
      }
      ++reads;
    }
    std::ofstream(readerReport) << reads << ' ' << failures << '\n';
    if (!firstError.empty()) std::fprintf(stderr, "reader: %s\n", firstError.c_str());
    return 0;
  });
  std::vector<pid_t> writers;
  std::vector<std::string> reports;
  const auto start = Clock::now();
  for (int w = 0; w < kWriters; ++w) {
    reports.push_back(dir.file("writer" + std::to_string(w) + ".txt"));
    writers.push_back(startProcess([&, w] { return runWriter(path, w, count, reports.back()); }));
  }
  for (pid_t p : writers) EXPECT_EQ(exitCodeOf(p), 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::ofstream(done) << "done\n";
  EXPECT_EQ(exitCodeOf(reader), 0);

  const LoadFigures f = readReports(reports);
  int reads = 0, readFailures = -1;
  std::ifstream(readerReport) >> reads >> readFailures;
  std::printf("%s: %d processes x %d host transactions in %.1f s: %d failed, p50 %.1f ms, p99 %.1f ms, max %.1f ms; "
              "reader: %d reads, %d failed\n",
              GetParam() == JournalMode::Wal ? "wal" : "delete", kWriters, count, seconds, f.failures, f.p50Ms,
              f.p99Ms, f.maxMs, reads, readFailures);
  EXPECT_EQ(f.failures, 0);
  EXPECT_EQ(f.transactions, static_cast<size_t>(kWriters * count));
  EXPECT_EQ(readFailures, 0);
  EXPECT_GT(reads, 0);
  // Nothing lost: every transaction's order is there once.
  ConnectionPtr db = openDatabaseFile(path);
  EXPECT_EQ(rowsText(db->Execute("SELECT COUNT(*), COUNT(*) - COUNT(DISTINCT [Worker] * 100000 + [Seq]) FROM Orders")),
            std::to_string(kWriters * count) + "|0");
  expectWholeAndConsistent(path);
}

INSTANTIATE_TEST_SUITE_P(Journal, MultiProcessLoad, ::testing::Values(JournalMode::Wal, JournalMode::Delete),
                         [](const auto& info) { return info.param == JournalMode::Wal ? "Wal" : "Delete"; });

// Writers killed (SIGKILL) at random moments in their transactions, round
// after round. Each writer reports a transaction through a pipe right after
// its commit returned; every reported one must be in the file, complete.
class CrashSafety : public ::testing::TestWithParam<JournalMode> {};

TEST_P(CrashSafety, KilledWritersLeaveWholeTransactionsOnly) {
  IsolatedRegistry registry;
  testsupport::ScratchDir dir("tirvane-crash");
  const std::string path = makeLoadFile(dir, GetParam());
  constexpr int kRounds = 8;
  constexpr int kWriters = 2;
  std::mt19937 random(12345);
  std::set<std::pair<int, int>> committed;
  int next = 0;  // sequence numbers never repeat across rounds
  for (int round = 0; round < kRounds; ++round) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
      const int first = next;
      next += 100000;
      writers.push_back(startProcess([&, w, first] {
        ::close(pipeFds[0]);
        cDataAccess da;
        setUpHost(da, path);
        for (int seq = first;; ++seq) {
          da.BeginTrans();
          da.ExecuteCommand("AddOrder", Variant::array({Variant(int32_t(w)), Variant(int32_t(seq))}));
          da.CommitTrans();
          const int32_t message[2] = {w, seq};
          if (write(pipeFds[1], message, sizeof message) != static_cast<ssize_t>(sizeof message)) return 3;
        }
      }));
    }
    ::close(pipeFds[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(150, 600)(random)));
    for (pid_t p : writers) kill(p, SIGKILL);
    for (pid_t p : writers) EXPECT_EQ(exitCodeOf(p), 128 + SIGKILL) << "a writer ended before it was killed";
    int32_t message[2];
    while (read(pipeFds[0], message, sizeof message) == static_cast<ssize_t>(sizeof message))
      committed.emplace(message[0], message[1]);
    ::close(pipeFds[0]);
  }
  ConnectionPtr db = openDatabaseFile(path);
  size_t missing = 0;
  for (const auto& [w, seq] : committed)
    if (rowsText(db->Execute("SELECT COUNT(*) FROM Orders WHERE [Worker] = " + std::to_string(w) +
                             " AND [Seq] = " + std::to_string(seq))) != "1")
      ++missing;
  EXPECT_EQ(missing, 0u) << "of " << committed.size() << " committed transactions";
  EXPECT_GT(committed.size(), 0u);
  expectWholeAndConsistent(path);
}

INSTANTIATE_TEST_SUITE_P(Journal, CrashSafety, ::testing::Values(JournalMode::Wal, JournalMode::Delete),
                         [](const auto& info) { return info.param == JournalMode::Wal ? "Wal" : "Delete"; });

}  // namespace
