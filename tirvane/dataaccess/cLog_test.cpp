// The log line's exact shape, and a writer that never fails and keeps no
// file open between lines.
#include "dataaccess/cLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "ScratchDir.h"

using namespace tirvane;
using tirvane::testsupport::ScratchDir;

namespace {

// Reads in binary mode so CR LF pairs reach the comparison unchanged; a file that cannot be opened
// gives an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Takes a calendar year and a 1-based month and converts them to the tm offsets FormatLine reads.
// For example, at(2003, 3, 7, ...) gives tm_year 103 and tm_mon 2, which prints as "Mar". Fields
// not set stay zero.
std::tm at(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// Fixed times let the whole line be compared exactly. The last column shows the seconds trimming:
// 0.0f prints as "0" and 3723.5f as "3723.5". 43200.123456f has five integer digits, so only two
// decimals remain, giving "43200.12".
TEST(cLog, LineFormat) {
  struct Case {
    std::string message;
    std::tm time;
    float seconds;
    std::string line;
  } cases[] = {
      {"Connected to DB", at(2003, 3, 7, 14, 5, 9), 50709.37f, "Connected to DB\t07 Mar 2003 14:05:09\t50709.37\r\n"},
      {"", at(1999, 12, 31, 23, 59, 59), 86399.99f, "\t31 Dec 1999 23:59:59\t86399.99\r\n"},
      {"x", at(2024, 1, 1, 0, 0, 0), 0.0f, "x\t01 Jan 2024 00:00:00\t0\r\n"},
      {"x", at(2024, 9, 10, 1, 2, 3), 3723.5f, "x\t10 Sep 2024 01:02:03\t3723.5\r\n"},
      {"x", at(2024, 6, 30, 0, 0, 0), 0.125f, "x\t30 Jun 2024 00:00:00\t0.125\r\n"},
      // Single precision keeps seven significant digits.
      {"x", at(2024, 5, 5, 12, 0, 0), 43200.123456f, "x\t05 May 2024 12:00:00\t43200.12\r\n"},
      // A message with line breaks goes out unchanged; the stamp follows its last line.
      {"SELECT 1\r\nFROM t", at(2003, 3, 7, 14, 5, 9), 1.0f, "SELECT 1\r\nFROM t\t07 Mar 2003 14:05:09\t1\r\n"},
  };
  // The message is streamed so a failure names its case.
  for (const Case& c : cases) EXPECT_EQ(cLog::FormatLine(c.message, c.time, c.seconds), c.line) << c.message;
}

// AddToLog reads the real clock, so only the shape can be checked. The regex demands both lines,
// in call order, with nothing between them, and the CR LF inside the second message kept as
// written.
TEST(cLog, AppendsOneLinePerCallInOrder) {
  ScratchDir dir;
  cLog log;
  log.setsLogFile(dir.file("trace.log"));
  log.AddToLog("first");
  log.AddToLog("second\r\nline");
  const std::string text = readAll(dir.file("trace.log"));
  const std::regex shape(
      "first\\t\\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2}\\t\\d+(\\.\\d+)?\\r\\n"
      "second\\r\\nline\\t\\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2}\\t\\d+(\\.\\d+)?\\r\\n");
  EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

// AddToLog reopens with O_CREAT on every call, so removing the file between calls makes the next
// call create a fresh file that holds only the later line.
TEST(cLog, FileCanBeRemovedBetweenLines) {
  ScratchDir dir;
  cLog log;
  log.setsLogFile(dir.file("trace.log"));
  log.AddToLog("before");
  std::filesystem::remove(dir.file("trace.log"));
  log.AddToLog("after");
  const std::string text = readAll(dir.file("trace.log"));
  // rfind with position 0 is a starts-with test: the file must begin with the later line.
  EXPECT_EQ(text.rfind("after\t", 0), 0u) << text;
  EXPECT_EQ(text.find("before"), std::string::npos);
}

// An empty path returns before any open, so the scratch folder stays empty.
TEST(cLog, NothingWrittenAndNoFailure) {
  ScratchDir dir;
  cLog off;
  off.AddToLog("nobody reads this");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"folder that does not exist", dir.file("missing/trace.log")},
      {"path that is a folder", dir.path().string()},
      {"path below a file", dir.file("plain") + "/trace.log"},
  };
  // Creates a regular file, so opening "plain/trace.log" below it must fail.
  std::ofstream(dir.file("plain")) << "x";
  for (const Case& c : cases) {
    cLog log;
    log.setsLogFile(c.path);
    // Each open fails, and AddToLog returns without raising.
    EXPECT_NO_THROW(log.AddToLog("lost")) << c.what;
  }
  // O_CREAT creates no folders, and the plain file keeps its one byte.
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
  EXPECT_EQ(readAll(dir.file("plain")), "x");
}

}  // namespace
