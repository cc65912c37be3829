// Speed of the T-SQL conversion without database look-ups: each procedure of
// the example corpus on its own, the corpus as one text concatenated 1, 10
// and 100 times (cost must grow linearly), and one line of a megabyte.
//
// The process keeps the memory it frees instead of handing megabyte buffers
// back to the system after each stage: otherwise every stage of a large text
// pays the page faults of fresh memory, which hides the cost of the
// conversion itself. Run with --default-malloc to measure without that.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sqlconvert/Conversion_Source.h"

namespace {

namespace cs = tirvane::Conversion_Source;

std::vector<std::string> corpusFiles() {
  const char* root = std::getenv("TL_SOURCE_DIR");
  const std::filesystem::path source =
      root ? std::filesystem::path(root) : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator(source / "examples/procedures"))
    if (e.path().extension() == ".sql") paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> texts;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return texts;
}

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> texts = corpusFiles();
  return texts;
}

// Every "@name" becomes "@Pn_name" (not "@@IDENTITY"), so that each copy
// declares variables of its own.
std::string renameVariables(const std::string& text, size_t copy) {
  const std::string prefix = "P" + std::to_string(copy) + "_";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '@' && (i == 0 || text[i - 1] != '@') && i + 1 < text.size() && text[i + 1] != '@') out += prefix;
  }
  return out;
}

std::string concatenated(size_t times) {
  std::string text;
  for (size_t k = 0; k < times; ++k)
    for (const auto& file : corpus()) text += renameVariables(file, k) + "\r\n";
  return text;
}

void BM_ConvertEachProcedure(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& text : corpus()) {
      cs::SharedVariables = std::make_shared<tirvane::Dictionary<tirvane::Variant>>();
      benchmark::DoNotOptimize(cs::ConvertSql(text));
      bytes += static_cast<int64_t>(text.size());
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ConvertEachProcedure)->Unit(benchmark::kMicrosecond);

void BM_ConvertConcatenated(benchmark::State& state) {
  const std::string text = concatenated(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    cs::SharedVariables = std::make_shared<tirvane::Dictionary<tirvane::Variant>>();
    benchmark::DoNotOptimize(cs::ConvertSql(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ConvertConcatenated)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ConvertOneLongLine(benchmark::State& state) {
  std::string text = "SELECT ";
  while (text.size() < (1u << 20))
    text += "T.COL AS C, CAST(SUM(X) AS INT), CHARINDEX('-', UCASE(CODE)), CONVERT(VARCHAR(10), D, 101), ";
  text += "1 FROM T INNER JOIN U ON T.K = U.K INNER JOIN V ON U.K = V.K WHERE T.A = 'x'";
  for (auto _ : state) benchmark::DoNotOptimize(cs::ConvertSql(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ConvertOneLongLine)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bool defaultMalloc = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--default-malloc") defaultMalloc = true;
  if (!defaultMalloc) {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
  }
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i)
    if (std::string(argv[i]) != "--default-malloc") args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
