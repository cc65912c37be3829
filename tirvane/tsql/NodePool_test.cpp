// Syntax-tree memory: trees that outlive their parse, freed in any order and
// on other threads than the one that parsed them, while parsing goes on.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tsql/Parser.h"

namespace tirvane::tsql {
namespace {

// A procedure whose tree fills several blocks.
std::string bigProcedure(int n) {
  std::string text = "CREATE PROCEDURE P" + std::to_string(n) + " @a int AS\nBEGIN\n";
  for (int i = 0; i < 400; ++i)
    text += "  IF @a > " + std::to_string(i) + " SELECT CASE WHEN @a % 2 = 0 THEN 'even' ELSE 'odd' END AS k, " +
            "ISNULL(@a, 0) + " + std::to_string(i) + " AS v\n";
  return text + "END\n";
}

TEST(NodePool, TreesAreFreedOnOtherThreadsAndInAnyOrder) {
  std::vector<std::unique_ptr<CreateRoutineStmt>> kept;
  std::thread parser([&] {
    for (int n = 0; n < 6; ++n) kept.push_back(parseRoutine(bigProcedure(n)));
  });
  parser.join();
  // Freed out of the order they were made, on this thread, while another
  // thread keeps cutting new trees from blocks of its own.
  std::thread other([] {
    for (int n = 0; n < 6; ++n) EXPECT_EQ(parseRoutine(bigProcedure(n))->body.size(), 1u);
  });
  for (size_t i : {3u, 0u, 5u}) kept[i].reset();
  // The trees still held are whole.
  for (size_t i : {1u, 2u, 4u}) {
    ASSERT_EQ(kept[i]->body.size(), 1u);
    EXPECT_EQ(static_cast<const BlockStmt&>(*kept[i]->body[0]).body.size(), 400u);
  }
  other.join();
  // A thread that only frees: its blocks go back when it ends (the leak checker would see them otherwise).
  std::thread([tree = std::move(kept[2])]() mutable { tree.reset(); }).join();
  kept.clear();
}

}  // namespace
}  // namespace tirvane::tsql
