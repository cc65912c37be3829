// SQL scripts as the tool reads them, as SQL Server's tools do: from a file or standard
// input, with $(name) variables filled in, split into batches at lines that
// hold only GO (or GO n, to run the batch n times).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tirvane::cli {

struct Batch {
  std::string text;
  int repeat = 1;  // the n of "GO n"
  int line = 1;    // line of the script on which the batch begins
};

// Text with its ASCII letters upper-cased (T-SQL words and names compare so).
std::string upperAscii(std::string text);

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

// A script's text and how messages name it ("--sql", a file name, "standard input").
struct ScriptSource {
  std::string name;
  std::string text;
  bool read = false;  // from a file or standard input
};

// Sources for text given on the command line (name: how to call it; "-"
// reads standard input) and for -i files, in that order.
std::vector<ScriptSource> scriptSources(const std::string& name, const std::string& text,
                                        const std::vector<std::string>& files);

// The variables of -v options written name=value.
std::map<std::string, std::string> parseVariables(const std::vector<std::string>& assignments);

// Runs every batch of the sources in order, each as often as its GO asks,
// with the variables filled in. When a batch fails, standard error names the
// line it begins on (for a script of more than one batch, or from a file)
// and the error goes on to the caller: the run stops there.
void runBatches(const std::vector<ScriptSource>& sources, const std::map<std::string, std::string>& variables,
                const std::function<void(const std::string& batch)>& run);

}  // namespace tirvane::cli
