// The tool on a server: exec and sql reach a PostgreSQL data source through
// an ODBC connection description, with the login from -U/-P, and run text,
// scripts in GO batches and script variables there; while the library waits
// to retry a server that does not answer, the tool says so on standard error.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPorts.h"
#include "PostgresCluster.h"
#include "ScratchDir.h"
#include "Subprocess.h"

using namespace tirvane::testsupport;

namespace {

struct Case {
  const char* what;
  std::vector<std::string> args;  // after the subcommand and the database
  const char* output;             // standard output and error together
  int status;
};

class ToolOnServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    postgresExec(
        "DROP TABLE IF EXISTS tool_people; CREATE TABLE tool_people (id integer, name varchar(20), born date); "
        "INSERT INTO tool_people VALUES (1, 'Ann', '2003-03-12'), (2, 'Bo', NULL);");
  }
  ProgramResult tool(const std::string& command, const std::vector<std::string>& args) {
    const PostgresInfo& pg = postgres();
    std::vector<std::string> argv{TL_TOOL_PATH, command, "ODBC," + pg.dsn + "," + pg.database, "-U", pg.user,
                                  "-P", pg.password};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, dir_.path().string());
  }
  ScratchDir dir_{"tirvane-tool"};
};

TEST_F(ToolOnServer, ExecRunsTextAndScripts) {
  {
    std::ofstream script(dir_.file("count.sql"));
    script << "INSERT INTO tool_people VALUES (3, 'Cy', '2004-01-31')\nGO\n"
              "SELECT COUNT(*) AS n FROM tool_people\nGO 2\nDELETE FROM tool_people WHERE id = 3\n";
  }
  const Case cases[] = {
      {"text, CSV with ISO dates", {"--sql", "SELECT id, name, born FROM tool_people ORDER BY id", "--format", "csv"},
       "id,name,born\r\n1,Ann,2003-03-12 00:00:00\r\n2,Bo,\r\n", 0},
      {"a script in GO batches", {"-i", "count.sql", "--format", "tsv", "--no-header"}, "3\n\n3\n", 0},
      {"script variables", {"--sql", "SELECT name FROM tool_people WHERE id = $(id)", "-v", "id=2", "--format", "tsv"},
       "name\nBo\n", 0},
  };
  for (const Case& c : cases) {
    const ProgramResult r = tool("exec", c.args);
    EXPECT_EQ(r.output, c.output) << c.what;
    EXPECT_EQ(r.exitCode, c.status) << c.what;
  }
  const ProgramResult failed = tool("exec", {"--sql", "SELECT * FROM no_such_table"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.output.find("no_such_table"), std::string::npos) << failed.output;
}

TEST_F(ToolOnServer, SqlPassesTextToTheServer) {
  const ProgramResult r = tool("sql", {"SELECT name FROM tool_people WHERE born > '2000-01-01'", "--format", "json"});
  EXPECT_EQ(r.output, "[[\n  {\"name\": \"Ann\"}\n]]\n");
  EXPECT_EQ(r.exitCode, 0);
}

// A data source whose server is down: the connection fails as a passing
// fault, which the library retries after a wait.
TEST_F(ToolOnServer, SaysWhenItWaitsToRetry) {
  const PostgresInfo& pg = postgres();
  {
    std::ofstream ini(std::getenv("ODBCINI"), std::ios::app);
    ini << "\n[ToolDeadServer]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" << unusedLoopbackPort()
        << "\nDatabase=" << pg.database << "\n";
  }
  const std::string err = dir_.file("err");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    freopen(err.c_str(), "w", stderr);
    execl(TL_TOOL_PATH, TL_TOOL_PATH, "exec", ("ODBC,ToolDeadServer," + pg.database).c_str(), "-U", pg.user.c_str(),
          "--sql", "SELECT 1", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The first wait begins within seconds; the tool is stopped there.
  std::string text;
  for (int i = 0; i < 200 && text.find("waiting to retry") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream in(err);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(text, "tirvane: the database call failed for now; waiting to retry it...\n");
}

}  // namespace
