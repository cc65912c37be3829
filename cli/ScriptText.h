// SQL scripts as the tool reads them, as sqlcmd does: from a file or standard
// input, with $(name) variables filled in, split into batches at lines that
// hold only GO (or GO n, to run the batch n times).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tirvane::cli {

struct Batch {
  std::string text;
  int repeat = 1;  // the n of "GO n"
  int line = 1;    // line of the script on which the batch begins
};

// The bytes of a file, or of standard input for "-"; raises error 53 naming
// the file when it cannot be read.
std::string readScript(const std::string& source);

// Replaces $(name) by the value of a defined name (names compare without
// case); other text, an undefined $(name) included, stays as written.
std::string substituteVariables(const std::string& text, const std::map<std::string, std::string>& variables);

// The n of a line that holds only GO [n] (and perhaps a -- comment), 0 for
// another line; raises error 5 for n below 1.
int goCount(const std::string& line);

// The batches of a script, without the GO lines. GO inside a string literal,
// a quoted name or a block comment does not end a batch; batches holding only
// blanks are left out. Raises error 5 for "GO n" with n below 1.
std::vector<Batch> splitBatches(const std::string& script);

}  // namespace tirvane::cli
