// Drives the whole call path of the line-by-line walk: a fuzzed procedure
// text is stored in a scratch database file and called through cDataAccess
// with fuzzed arguments. Input: the procedure's body, then after a NUL byte
// its arguments separated by 0x1E. Every failure must be a tirvane::Error;
// anything else, a crash or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "spemulation/ProcedureStore.h"
#include "tirvane/Connection.h"
#include "tirvane/DatabaseFile.h"
#include "tirvane/Error.h"
#include "tirvane/HostHooks.h"
#include "tirvane/cDataAccess.h"

namespace tl = tirvane;

namespace {

// Inputs longer than this are not run: the walk's cost grows with the text.
constexpr size_t kMaxRunBytes = 4096;

// Time that passes without sleeping: the back-off waits before retries cost nothing.
class InstantClock final : public tl::Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  void sleepFor(std::chrono::nanoseconds d) override { now_ += d; }

 private:
  std::chrono::steady_clock::time_point now_{};
};

// One scratch database file per process, made once with its table; each
// input starts from the file's bytes as they were then, so that nothing one
// input made can change the next (the bytes are written back, not rebuilt).
struct Scratch {
  Scratch() {
    // In memory where the system offers it: the file is written back for every input.
    std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/callpath-fuzz-XXXXXX"
                                                                    : "/tmp/callpath-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    path = dir + "/call.tdb";
    tl::createDatabaseFile(path);
    {
      tl::ConnectionPtr direct = open();
      direct->Execute("CREATE TABLE Notes ([K] LONG, [Code] MEMO)", nullptr, tl::adExecuteNoRecords);
    }
    std::ifstream in(path, std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (image.empty()) std::abort();
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  tl::ConnectionPtr open() const {
    tl::ConnectionPtr c = tl::Connection::create();
    c->setProvider(tl::kJetProvider);
    c->setMode(tl::adModeReadWrite);
    c->Open(path);
    return c;
  }
  // The file as made, without the side files a run may have left.
  void restore() const {
    for (const char* side : {"-wal", "-shm", "-journal"}) std::filesystem::remove(path + side);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) std::abort();
  }
  std::string dir;
  std::string path;
  std::string image;
};

std::vector<std::string> splitArguments(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at = text.find('\x1e'); at != std::string::npos; at = text.find('\x1e', from)) {
    out.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  out.push_back(text.substr(from));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxRunBytes) return 0;
  static Scratch scratch;
  static const bool clockSet = [] {
    tl::host::setClock(std::make_shared<InstantClock>());
    return true;
  }();
  (void)clockSet;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string body = input.substr(0, nul);
  std::vector<tl::Variant> args;
  if (nul != std::string::npos)
    for (std::string& a : splitArguments(input.substr(nul + 1))) args.emplace_back(std::move(a));

  scratch.restore();
  {
    tl::ConnectionPtr direct = scratch.open();
    try {
      tl::StoreProcedure(direct, "CREATE PROCEDURE FuzzP @A nvarchar(50) = NULL, @B int = NULL, @C varchar(20) = NULL AS\r\n" + body);
    } catch (const tl::Error&) {
      return 0;
    }
  }
  tl::cDataAccess da;
  da.setDBConnection(scratch.path);
  da.setDatabaseName("Fuzz");
  da.setUsername("fuzzer");
  da.setLineWalk(true);
  try {
    da.ExecuteCommand("FuzzP", args.empty() ? tl::Variant::missing() : tl::Variant::array(std::move(args)));
    while (da.NextRecordSet()) {
    }
  } catch (const tl::Error&) {
  }
  return 0;
}
