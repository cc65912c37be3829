// The example procedure corpus converts without error into lines that each
// begin a statement, whether the files use CR LF or LF line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "sqlconvert/Conversion_Source.h"
#include "sqlconvert/SqlText.h"

namespace tirvane::Conversion_Source {
namespace {

std::vector<std::filesystem::path> exampleFiles() {
  const char* root = std::getenv("TL_SOURCE_DIR");
  // Run outside CTest, the source tree is found from this file's place in it.
  const std::filesystem::path source =
      root ? std::filesystem::path(root) : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  const std::filesystem::path dir = source / "examples/procedures";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".sql") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ExampleProcedures, ConvertIntoStatementLines) {
  const auto files = exampleFiles();
  ASSERT_GE(files.size(), 20u);
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    SharedVariables = std::make_shared<Dictionary<Variant>>();
    const std::string text = readFile(file);
    const std::string converted = ConvertSql(text);
    ASSERT_FALSE(converted.empty());
    for (std::string_view line : SqlText::SplitCrLf(converted)) {
      EXPECT_TRUE(StartsStatement(line)) << line;
      EXPECT_EQ(line.find("CHARINDEX("), std::string_view::npos) << line;
      EXPECT_EQ(line.find("CAST("), std::string_view::npos) << line;
      EXPECT_EQ(line.find("GETDATE"), std::string_view::npos) << line;
      EXPECT_EQ(line.find("@@@"), std::string_view::npos) << line;
    }
    // The same text with the other kind of line ends converts the same.
    SharedVariables = std::make_shared<Dictionary<Variant>>();
    const std::string lf = SqlText::ReplaceAll(text, "\r\n", "\n");
    EXPECT_EQ(ConvertSql(lf), converted);
  }
  SharedVariables.reset();
}

}  // namespace
}  // namespace tirvane::Conversion_Source
