// Starts a program from an argument vector (never through a shell), waits for
// it and hands back its exit status with everything it wrote to stdout and
// stderr. Used by the test fixtures to drive the PostgreSQL tools.
#pragma once

#include <string>
#include <vector>

namespace tirvane::testsupport {

struct ProgramResult {
  int exitCode = -1;  // 128 + signal number when the program was killed
  std::string output;  // stdout and stderr, interleaved as written
};

// Runs argv[0] (looked up in PATH when it holds no slash) in workDir (the
// current folder when empty). Raises std::runtime_error when it cannot start.
ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& workDir = {});

}  // namespace tirvane::testsupport
