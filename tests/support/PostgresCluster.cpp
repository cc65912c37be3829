// The cluster lives in a fresh mkdtemp folder (data, log, socket, ODBC
// configuration) marked with the owning process id, so that a run killed
// before its clean-up is found and removed by the next one.
#include "PostgresCluster.h"

#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "LoopbackPorts.h"
#include "Subprocess.h"

namespace fs = std::filesystem;

namespace tirvane::testsupport {

namespace {

const std::string kBinDir = "/usr/lib/postgresql/15/bin";
const std::string kFolderPrefix = "tirvane-pg-";
const std::string kDsn = "tirvane_test";
const std::string kDatabase = "tirvane_test";
const std::string kUser = "tirvane";
const std::string kPassword = "tirvane";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// The driver library in the multiarch ODBC folder; the bare name when not found,
// which leaves the lookup to unixODBC.
std::string findDriver(const std::string& file) {
  std::vector<fs::path> candidates;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib", ec))
    if (entry.is_directory(ec)) candidates.push_back(entry.path() / "odbc" / file);
  candidates.push_back(fs::path("/usr/lib/odbc") / file);
  candidates.push_back(fs::path("/usr/local/lib") / file);
  for (const fs::path& p : candidates)
    if (fs::exists(p, ec)) return p.string();
  return file;
}

// A killed process may linger as a zombie until its parent reaps it: that counts as gone.
bool processAlive(pid_t pid) {
  if (pid <= 0 || (kill(pid, 0) != 0 && errno != EPERM)) return false;
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

class Cluster {
 public:
  Cluster() {
    asRoot_ = geteuid() == 0;
    removeStaleClusters();
    createFolder();
    try {
      initCluster();
      startServer();
      createDatabase();
      writeOdbcConfiguration();
    } catch (...) {
      stopAndRemove();
      throw;
    }
  }

  ~Cluster() { stopAndRemove(); }

  const PostgresInfo& info() const { return info_; }

  void exec(const std::string& sql) {
    std::lock_guard<std::mutex> lock(execMutex_);
    const fs::path script = folder_ / ("exec-" + std::to_string(++execCount_) + ".sql");
    writeFile(script, sql);
    ProgramResult r = runProgram({kBinDir + "/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
                                  std::to_string(info_.port), "-U", info_.user, "-d", info_.database, "-f",
                                  script.string()});
    std::error_code ec;
    fs::remove(script, ec);
    if (r.exitCode != 0) throw std::runtime_error("psql failed (exit " + std::to_string(r.exitCode) + "): " + r.output);
  }

  // Stops the server with pg_ctl's mode ("fast" or "immediate") and starts it again on the same port.
  void restart(const std::string& mode) {
    std::lock_guard lock(execMutex_);
    ProgramResult r = runProgram(asOwner({kBinDir + "/pg_ctl", "-D", dataDir(), "-m", mode, "-w", "-s", "stop"}),
                                 folder_.string());
    if (r.exitCode != 0) throw std::runtime_error("pg_ctl stop failed: " + r.output);
    r = runProgram(asOwner({kBinDir + "/pg_ctl", "-D", dataDir(), "-l", logFile(), "-w", "-t", "60", "-s", "start"}),
                   folder_.string());
    if (r.exitCode != 0) throw std::runtime_error("pg_ctl start failed: " + r.output + "\n" + readFile(logFile()));
  }

 private:
  std::string dataDir() const { return (folder_ / "data").string(); }
  std::string logFile() const { return (folder_ / "server.log").string(); }

  // PostgreSQL refuses to run as root: its tools then run as the postgres user.
  std::vector<std::string> asOwner(std::vector<std::string> argv) const {
    if (!asRoot_) return argv;
    argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
    return argv;
  }

  // Folders of earlier runs whose process is gone: stop their server, remove them.
  void removeStaleClusters() {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator("/tmp", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(kFolderPrefix, 0) != 0 || !entry.is_directory(ec)) continue;
      const std::string owner = readFile(entry.path() / "owner.pid");
      if (owner.empty()) {
        // A folder another process is just creating has no owner yet.
        if (now - fs::last_write_time(entry.path(), ec) < std::chrono::minutes(10)) continue;
      } else if (processAlive(static_cast<pid_t>(std::atol(owner.c_str())))) {
        continue;
      }
      if (fs::exists(entry.path() / "data" / "postmaster.pid", ec)) {
        try {
          runProgram(asOwner({kBinDir + "/pg_ctl", "-D", (entry.path() / "data").string(), "-m", "immediate", "-w",
                              "-s", "stop"}),
                     "/tmp");
        } catch (...) {
          // Removing the folder is still worth doing.
        }
      }
      fs::remove_all(entry.path(), ec);
    }
  }

  void stopAndRemove() {
    std::error_code ec;
    if (fs::exists(fs::path(dataDir()) / "postmaster.pid", ec)) {
      try {
        runProgram(asOwner({kBinDir + "/pg_ctl", "-D", dataDir(), "-m", "immediate", "-w", "-s", "stop"}),
                   folder_.string());
      } catch (...) {
        // The folder is removed anyway; a server left behind is stopped by the next run.
      }
    }
    fs::remove_all(folder_, ec);
  }

  void createFolder() {
    std::string pattern = "/tmp/" + kFolderPrefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    folder_ = buffer.data();
    writeFile(folder_ / "owner.pid", std::to_string(getpid()));
    writeFile(folder_ / "pwfile", kPassword + "\n");
    if (asRoot_) {
      const passwd* pw = getpwnam("postgres");
      if (!pw) throw std::runtime_error("running as root, but there is no postgres user to run the server");
      for (const fs::path& p : {folder_, folder_ / "pwfile"})
        if (chown(p.c_str(), pw->pw_uid, pw->pw_gid) != 0)
          throw std::runtime_error("chown " + p.string() + ": " + std::strerror(errno));
    }
  }

  void initCluster() {
    ProgramResult r =
        runProgram(asOwner({kBinDir + "/initdb", "-D", dataDir(), "-A", "trust", "-U", kUser,
                            "--pwfile=" + (folder_ / "pwfile").string(), "-E", "UTF8", "--locale=C", "--no-sync",
                            "--no-instructions"}),
                   folder_.string());
    if (r.exitCode != 0) throw std::runtime_error("initdb failed (exit " + std::to_string(r.exitCode) + "):\n" + r.output);
  }

  // Another process may take the chosen port before the server binds it: a
  // start that fails for that reason is tried again on another port.
  void startServer() {
    const fs::path conf = fs::path(dataDir()) / "postgresql.conf";
    const std::string base = readFile(conf);
    std::string failure;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const int port = unusedLoopbackPort();
      std::ofstream out(conf, std::ios::binary | std::ios::trunc);
      out << base << "\n"
          << "listen_addresses = '127.0.0.1'\n"
          << "port = " << port << "\n"
          << "unix_socket_directories = '" << folder_.string() << "'\n"
          << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
          << "shared_buffers = 32MB\nmax_connections = 50\n";
      out.close();
      ProgramResult r = runProgram(
          asOwner({kBinDir + "/pg_ctl", "-D", dataDir(), "-l", logFile(), "-w", "-t", "60", "-s", "start"}),
          folder_.string());
      if (r.exitCode == 0) {
        info_ = PostgresInfo{kDsn, kDatabase, kUser, kPassword, port};
        return;
      }
      const std::string log = readFile(logFile());
      failure = "pg_ctl start failed (exit " + std::to_string(r.exitCode) + "): " + r.output + "\nserver log:\n" + log;
      if (log.find("could not bind") == std::string::npos && log.find("could not create any TCP/IP sockets") == std::string::npos)
        break;
    }
    throw std::runtime_error(failure);
  }

  void createDatabase() {
    ProgramResult r = runProgram({kBinDir + "/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
                                  std::to_string(info_.port), "-U", kUser, "-d", "postgres", "-c",
                                  "CREATE DATABASE " + kDatabase});
    if (r.exitCode != 0)
      throw std::runtime_error("cannot create the test database: " + r.output + "\nserver log:\n" + readFile(logFile()));
  }

  // unixODBC reads these paths once per process, so they are set before any ODBC call.
  void writeOdbcConfiguration() {
    writeFile(folder_ / "odbcinst.ini",
              "[PostgreSQL Unicode]\n"
              "Description=PostgreSQL ODBC driver (Unicode version)\n"
              "Driver=" + findDriver("psqlodbcw.so") + "\n"
              "\n"
              "[FreeTDS]\n"
              "Description=TDS driver (Sybase/MS SQL)\n"
              "Driver=" + findDriver("libtdsodbc.so") + "\n");
    std::string dataSources;
    // The facade's default data-source name points at the same database.
    for (const std::string& name : {kDsn, std::string("ZARN")})
      dataSources += "[" + name + "]\n"
                     "Driver=PostgreSQL Unicode\n"
                     "Description=throw-away test cluster\n"
                     "Servername=127.0.0.1\n"
                     "Port=" + std::to_string(info_.port) + "\n"
                     "Database=" + kDatabase + "\n"
                     "BoolsAsChar=0\n"
                     "\n";
    writeFile(folder_ / "odbc.ini", dataSources);
    setenv("ODBCSYSINI", folder_.c_str(), 1);
    setenv("ODBCINI", (folder_ / "odbc.ini").c_str(), 1);
  }

  bool asRoot_ = false;
  fs::path folder_;
  PostgresInfo info_{};
  std::mutex execMutex_;
  int execCount_ = 0;
};

Cluster& cluster() {
  static Cluster instance;
  return instance;
}

}  // namespace

const PostgresInfo& postgres() { return cluster().info(); }

void postgresExec(const std::string& sql) { cluster().exec(sql); }

void postgresRestart(const std::string& mode) { cluster().restart(mode); }

}  // namespace tirvane::testsupport
