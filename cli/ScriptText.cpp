// Reading scripts, script variables and GO batches.
#include "ScriptText.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tirvane/Error.h"

namespace tirvane::cli {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

int goCount(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && blank(line[i])) ++i;
  if (i + 2 > line.size() || upper(line.substr(i, 2)) != "GO") return 0;
  i += 2;
  if (i < line.size() && !blank(line[i]) && line.compare(i, 2, "--") != 0) return 0;
  while (i < line.size() && blank(line[i])) ++i;
  int count = 1;
  if (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
    long n = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
      n = std::min(n * 10 + (line[i] - '0'), 1000000000L);
      ++i;
    }
    while (i < line.size() && blank(line[i])) ++i;
    count = static_cast<int>(n);
  }
  if (i < line.size() && line.compare(i, 2, "--") != 0) return 0;
  if (count < 1) raiseError(errnum::kInvalidCall, "A GO line must be followed by a count of at least 1.");
  return count;
}

namespace {

// Where a line leaves the scanner: inside a literal or comment, or in plain text.
struct Scanner {
  char quote = 0;     // ' " or ] while inside a literal or quoted name
  bool block = false;  // inside /* */

  void scan(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      const char next = i + 1 < line.size() ? line[i + 1] : '\0';
      if (block) {
        if (c == '*' && next == '/') block = false, ++i;
      } else if (quote) {
        if (c == quote) {
          if (next == quote) ++i;
          else quote = 0;
        }
      } else if (c == '-' && next == '-') {
        return;
      } else if (c == '/' && next == '*') {
        block = true, ++i;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '[') {
        quote = ']';
      }
    }
  }
  bool plain() const { return quote == 0 && !block; }
};

}  // namespace

std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string readScript(const std::string& source) {
  if (source == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
  std::ifstream in(source, std::ios::binary);
  if (!in) raiseError(53, "File not found: " + source);
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) raiseError(53, "Cannot read the file " + source);
  return text.str();
}

std::string substituteVariables(const std::string& text, const std::map<std::string, std::string>& variables) {
  if (variables.empty()) return text;
  std::map<std::string, std::string> byName;
  for (const auto& [name, value] : variables) byName[upper(name)] = value;
  std::string out;
  size_t copied = 0;
  for (size_t at = text.find("$("); at != std::string::npos; at = text.find("$(", at + 2)) {
    const size_t close = text.find(')', at + 2);
    if (close == std::string::npos) break;
    const auto it = byName.find(upper(text.substr(at + 2, close - at - 2)));
    if (it == byName.end()) continue;
    out.append(text, copied, at - copied);
    out += it->second;
    copied = close + 1;
    at = close - 1;
  }
  return out + text.substr(copied);
}

std::vector<Batch> splitBatches(const std::string& script) {
  std::vector<Batch> batches;
  Batch current;
  Scanner scanner;
  int lineNo = 0;
  size_t pos = 0;
  auto close = [&](int repeat, int nextLine) {
    if (current.text.find_first_not_of(" \t\r\n\f\v") != std::string::npos) {
      current.repeat = repeat;
      batches.push_back(std::move(current));
    }
    current = Batch{};
    current.line = nextLine;
  };
  while (pos < script.size()) {
    size_t end = script.find('\n', pos);
    const bool last = end == std::string::npos;
    if (last) end = script.size();
    const std::string line = script.substr(pos, end - pos);
    ++lineNo;
    const int go = scanner.plain() ? goCount(line) : 0;
    if (go > 0) {
      close(go, lineNo + 1);
    } else {
      current.text.append(script, pos, last ? end - pos : end - pos + 1);
      scanner.scan(line);
    }
    pos = last ? end : end + 1;
  }
  close(1, lineNo + 1);
  return batches;
}

std::vector<ScriptSource> scriptSources(const std::string& name, const std::string& text,
                                        const std::vector<std::string>& files) {
  std::vector<ScriptSource> sources;
  if (text == "-") sources.push_back({"standard input", readScript("-"), true});
  else if (!text.empty()) sources.push_back({name, text, false});
  for (const std::string& file : files) sources.push_back({file == "-" ? "standard input" : file, readScript(file), true});
  return sources;
}

std::map<std::string, std::string> parseVariables(const std::vector<std::string>& assignments) {
  std::map<std::string, std::string> variables;
  for (const std::string& a : assignments) {
    const size_t eq = a.find('=');
    variables[a.substr(0, eq)] = eq == std::string::npos ? std::string() : a.substr(eq + 1);
  }
  return variables;
}

void runBatches(const std::vector<ScriptSource>& sources, const std::map<std::string, std::string>& variables,
                const std::function<void(const std::string& batch)>& run) {
  for (const ScriptSource& source : sources) {
    const std::vector<Batch> batches = splitBatches(substituteVariables(source.text, variables));
    const bool nameLine = sources.size() > 1 || batches.size() > 1 || source.read;
    for (const Batch& batch : batches) {
      try {
        for (int i = 0; i < batch.repeat; ++i) run(batch.text);
      } catch (const Error&) {
        if (nameLine)
          std::cerr << "tirvane: in the batch beginning at line " << batch.line << " of " << source.name << '\n';
        throw;
      }
    }
  }
}

}  // namespace tirvane::cli
