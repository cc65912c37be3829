// Registry values from .reg files (per-hive files, or the one file named by
// TIRVANE_REGISTRY), broken lines skipped, and the ODBC.INI key answered from
// unixODBC's data-source files.
#include "dataaccess/cRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ScratchDir.h"
#include "dataaccess/DataAccessTesting.h"
#include "dataaccess/RegFile.h"

using namespace tirvane;
using tirvane::testing::ScopedEnv;
using tirvane::testsupport::ScratchDir;

namespace {

// Binary mode and truncation keep the text's line endings byte for byte and overwrite any earlier
// content.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Uses a fresh cRegistry per call with ValueType preset to REG_SZ, so *type reports whatever Value
// left there.
Variant read(uint32_t root, const std::string& key, const std::string& name, const Variant& fallback = Variant("dflt"),
             int32_t* type = nullptr) {
  cRegistry reg;
  reg.setClassKey(root);
  reg.setSectionKey(key);
  reg.setValueKey(name);
  reg.setValueType(REG_SZ);
  reg.setDefault(fallback);
  Variant v = reg.Value();
  if (type) *type = reg.ValueType();
  return v;
}

// Export text with both hives. It covers escaped quotes and backslashes, the @ default value,
// dword values, a comment line, and hex values continued onto the next line by a trailing
// backslash.
const char* const kExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\ZARN]\r\n"
    "\"Sales\"=\"SQL\"\r\n"
    "\"Quoted\"=\"say \\\"hi\\\" to C:\\\\data\\\\\"\r\n"
    "@=\"the default\"\r\n"
    "\"Count\"=dword:0000001f\r\n"
    "\"Negative\"=dword:ffffffff\r\n"
    "; a comment line\r\n"
    "\"Home\"=hex(2):25,00,54,00,52,00,56,00,5f,00,48,00,4f,00,4d,00,45,00,25,00,2f,00,\\\r\n"
    "  78,00,00,00\r\n"
    "\"Lines\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
    "\"Bytes\"=hex:01,ff,\\\r\n"
    "  10\r\n"
    "\"Big\"=hex(5):00,00,01,02\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN]\r\n"
    "\"Sales\"=\"ODBC\"\r\n"
    "\"Ledger\"=\"C:\\\\Data\\\\ledger.mdb\"\r\n";

// One file named by TIRVANE_REGISTRY serves both hives; the two different "Sales" values show the
// root still picks the section.
TEST(cRegistry, ReadsEveryKindOfValueFromTheOneFile) {
  ScratchDir dir;
  writeFile(dir.file("all.reg"), kExport);
  ScopedEnv file("TIRVANE_REGISTRY", dir.file("all.reg"));
  ScopedEnv home("TRV_HOME", std::string("/home/x"));
  const uint32_t hkcu = HKEY_CURRENT_USER, hklm = HKEY_LOCAL_MACHINE;
  int32_t type = 0;

  // An empty fallback makes sure a match cannot come from the default.
  EXPECT_EQ(read(hkcu, "SOFTWARE\\ZARN", "Sales", "", &type), Variant("SQL"));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(read(hklm, "SOFTWARE\\ZARN", "Sales"), Variant("ODBC"));
  EXPECT_EQ(read(hklm, "SOFTWARE\\ZARN", "Ledger"), Variant("C:\\Data\\ledger.mdb"));
  // Key and value names ignore letter case; "" is the key's default value.
  EXPECT_EQ(read(hkcu, "software\\zarn", "QUOTED"), Variant("say \"hi\" to C:\\data\\"));
  EXPECT_EQ(read(hkcu, "SOFTWARE\\ZARN", ""), Variant("the default"));

  // dword:0000001f gives 31, and dword:ffffffff gives -1.
  EXPECT_EQ(read(hkcu, "SOFTWARE\\ZARN", "Count", "", &type), Variant(int32_t(31)));
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(read(hkcu, "SOFTWARE\\ZARN", "Negative"), Variant(int32_t(-1)));
  EXPECT_EQ(read(hkcu, "SOFTWARE\\ZARN", "Big", "", &type), Variant(int32_t(0x102)));
  EXPECT_EQ(type, REG_DWORD_BIG_ENDIAN);

  // The hex(2) value is reported as REG_EXPAND_SZ and comes back expanded.
  EXPECT_EQ(read(hkcu, "SOFTWARE\\ZARN", "Home", "", &type), Variant("/home/x/x"));
  EXPECT_EQ(type, REG_EXPAND_SZ);
  // A multi-string keeps its inner terminators; only the last one goes.
  EXPECT_EQ(read(hkcu, "SOFTWARE\\ZARN", "Lines", "", &type), Variant(std::string("a\0b\0", 4)));
  EXPECT_EQ(type, REG_MULTI_SZ);

  // Plain hex: is REG_BINARY. The continuation joins "01,ff," with "10", so three bytes, 1, 255
  // and 16, come back as array items.
  Variant bytes = read(hkcu, "SOFTWARE\\ZARN", "Bytes", "", &type);
  EXPECT_EQ(type, REG_BINARY);
  ASSERT_TRUE(bytes.isArray());
  ASSERT_EQ(bytes.arrayPtr()->items.size(), 3u);
  EXPECT_EQ(bytes.arrayPtr()->items[0].toLong(), 1);
  EXPECT_EQ(bytes.arrayPtr()->items[1].toLong(), 255);
  EXPECT_EQ(bytes.arrayPtr()->items[2].toLong(), 16);
}

// Every case must leave both the default and the preset ValueType untouched.
TEST(cRegistry, MissingKeyValueOrFileGivesTheDefault) {
  ScratchDir dir;
  writeFile(dir.file("all.reg"), kExport);
  struct Case {
    const char* what;
    std::string file;
    uint32_t root;
    const char* key;
    const char* name;
  } cases[] = {
      {"value missing under an existing key", dir.file("all.reg"), HKEY_CURRENT_USER, "SOFTWARE\\ZARN", "Nope"},
      {"key missing", dir.file("all.reg"), HKEY_CURRENT_USER, "SOFTWARE\\Nobody", "Sales"},
      {"value only under the other root", dir.file("all.reg"), HKEY_LOCAL_MACHINE, "SOFTWARE\\ZARN", "Count"},
      {"root without a file", dir.file("all.reg"), HKEY_USERS, "SOFTWARE\\ZARN", "Sales"},
      {"file missing", dir.file("none.reg"), HKEY_CURRENT_USER, "SOFTWARE\\ZARN", "Sales"},
      {"file is a folder", dir.path().string(), HKEY_CURRENT_USER, "SOFTWARE\\ZARN", "Sales"},
  };
  for (const Case& c : cases) {
    // Each case points TIRVANE_REGISTRY at its own path before reading. HKEY_USERS has a root name
    // but no hive file.
    ScopedEnv file("TIRVANE_REGISTRY", c.file);
    cRegistry reg;
    reg.setClassKey(c.root);
    reg.setSectionKey(c.key);
    reg.setValueKey(c.name);
    reg.setValueType(REG_SZ);
    reg.setDefault(Variant("fallback"));
    EXPECT_EQ(reg.Value(), Variant("fallback")) << c.what;
    EXPECT_EQ(reg.ValueType(), REG_SZ) << c.what;
  }
}

// Parses text directly, with no file involved. Each malformed line listed below must leave no
// entry, while well-formed lines after it are still read.
TEST(cRegistry, BrokenLinesAreSkippedAndTheRestIsRead) {
  const RegFile file = RegFile::Parse(
      "REGEDIT4\n"
      "\"Orphan\"=\"before any key\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN]\n"
      "\"Unterminated\"=\"abc\n"
      "\"BadDword\"=dword:xyz\n"
      "\"LongDword\"=dword:123456789\n"
      "\"BadHex\"=hex:1,zz\n"
      "\"BadType\"=hex(q):01\n"
      "\"NoEquals\" \"x\"\n"
      "garbage line\n"
      "\"Trailing\"=\"a\" b\n"
      "=\"no name\"\n"
      "\"Good\"=\"yes\"\n"
      "[HKEY_NOWHERE\\SOFTWARE\\ZARN]\n"
      "\"Lost\"=\"root unknown\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Half\n"
      "\"AlsoLost\"=\"key line broken\"\n"
      "[HKLM\\SOFTWARE\\ZARN]\n"
      "\"Short\"=\"root abbreviated\"\n"
      "\"Cut\"=hex:01,\\\n");
  const std::string root = "HKEY_LOCAL_MACHINE", key = "SOFTWARE\\ZARN";
  // "" checks that the line with an empty name made no default value.
  for (const char* name : {"Orphan", "Unterminated", "BadDword", "LongDword", "BadHex", "BadType", "NoEquals",
                           "Trailing", "", "Lost", "AlsoLost"})
    EXPECT_EQ(file.Find(root, key, name), nullptr) << name;
  ASSERT_NE(file.Find(root, key, "Good"), nullptr);
  // Stored texts keep their terminating NUL.
  EXPECT_EQ(file.Find(root, key, "Good")->data, std::string("yes\0", 4));
  // The key under the abbreviated HKLM header is found under HKEY_LOCAL_MACHINE.
  ASSERT_NE(file.Find(root, key, "Short"), nullptr);
  // Data cut off at the end of the file keeps what was there.
  ASSERT_NE(file.Find(root, key, "Cut"), nullptr);
  EXPECT_EQ(file.Find(root, key, "Cut")->data, "\x01");
  // A value under a broken header joins neither that key nor the previous one.
  EXPECT_EQ(file.Find(root, "SOFTWARE\\Half", "AlsoLost"), nullptr);
}

// A later section for the same key overrides A, "-" deletes B, and a [-...] header deletes the
// whole key Sub. "ZARN Other", whose name merely starts like ZARN, is untouched.
TEST(cRegistry, RemovalLinesAndLaterValuesWin) {
  const RegFile file = RegFile::Parse(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\ZARN]\n"
      "\"A\"=\"1\"\n"
      "\"B\"=\"1\"\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\ZARN\\Sub]\n"
      "\"C\"=\"1\"\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\ZARN Other]\n"
      "\"D\"=\"1\"\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\ZARN]\n"
      "\"A\"=\"2\"\n"
      "\"B\"=-\n"
      "[-HKEY_CURRENT_USER\\SOFTWARE\\ZARN\\Sub]\n");
  const std::string hkcu = "HKEY_CURRENT_USER";
  ASSERT_NE(file.Find(hkcu, "SOFTWARE\\ZARN", "A"), nullptr);
  EXPECT_EQ(file.Find(hkcu, "SOFTWARE\\ZARN", "A")->data, std::string("2\0", 2));
  EXPECT_EQ(file.Find(hkcu, "SOFTWARE\\ZARN", "B"), nullptr);
  EXPECT_EQ(file.Find(hkcu, "SOFTWARE\\ZARN\\Sub", "C"), nullptr);
  EXPECT_NE(file.Find(hkcu, "SOFTWARE\\ZARN Other", "D"), nullptr);
}

// Checks that Parse recognises the byte-order mark and turns UTF-16LE back into UTF-8, and that
// the lookup ignores case in "Caf"/"caf".
TEST(cRegistry, Utf16FileAsTheWindowsEditorSavesIt) {
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN]\r\n\"Caf\xC3\xA9\"=\"Stra\xC3\x9F" "e\"\r\n";
  // UTF-8 to UTF-16LE with the byte-order mark (the text is in the first plane).
  std::string utf16 = "\xFF\xFE";
  // Handles only one- and two-byte UTF-8 sequences, enough for this text, and writes each code
  // point low byte first.
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp = c;
    if (c >= 0xC0) {
      cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
      i += 2;
    } else {
      ++i;
    }
    utf16 += static_cast<char>(cp & 0xFF);
    utf16 += static_cast<char>(cp >> 8);
  }
  const RegFile file = RegFile::Parse(utf16);
  const RegValue* v = file.Find("HKEY_LOCAL_MACHINE", "SOFTWARE\\ZARN", "caf\xC3\xA9");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->data, std::string("Stra\xC3\x9F" "e\0", 8));
}

// With TIRVANE_REGISTRY unset, each hive comes from its own file.
TEST(cRegistry, EachHiveFromItsOwnFile) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.file("config/tirvane"));
  writeFile(dir.file("config/tirvane/registry.reg"),
            "Windows Registry Editor Version 5.00\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\ZARN]\n\"Sales\"=\"from the user\"\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN]\n\"Sales\"=\"not the machine's\"\n");
  ScopedEnv one("TIRVANE_REGISTRY", std::nullopt);
  ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
  EXPECT_EQ(cRegistry::CurrentUserFile(), dir.file("config/tirvane/registry.reg"));
  EXPECT_EQ(cRegistry::LocalMachineFile(), "/etc/tirvane/registry.reg");
  EXPECT_EQ(read(HKEY_CURRENT_USER, "SOFTWARE\\ZARN", "Sales"), Variant("from the user"));
  // The user's file does not speak for the machine.
  if (!std::filesystem::exists("/etc/tirvane/registry.reg")) {
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZARN", "Sales"), Variant("dflt"));
  }
  {
    // With XDG_CONFIG_HOME unset, the user file falls back to HOME/.config.
    ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", dir.path().string());
    EXPECT_EQ(cRegistry::CurrentUserFile(), dir.file(".config/tirvane/registry.reg"));
  }
}

// ODBCINI names a file and ODBCSYSINI a folder. TIRVANE_REGISTRY points at a missing file, so
// every answer must come from the ini files.
TEST(cRegistry, OdbcDataSourcesComeFromUnixOdbcFiles) {
  ScratchDir dir;
  writeFile(dir.file("user.ini"),
            "[Sales]\nDriver = FreeTDS\nServer = 10.1.2.3\n; Server = commented\n"
            "[Both]\nServer=user-side\n");
  writeFile(dir.file("odbc.ini"), "[ODBC Data Sources]\nLedger = PostgreSQL\n\n[Ledger]\nServer=pg.example\n"
                                  "[Both]\nServer=system-side\n");
  ScopedEnv user("ODBCINI", dir.file("user.ini"));
  ScopedEnv system("ODBCSYSINI", dir.path().string());
  ScopedEnv regfile("TIRVANE_REGISTRY", dir.file("none.reg"));
  const uint32_t hklm = HKEY_LOCAL_MACHINE;
  int32_t type = 0;
  EXPECT_EQ(read(hklm, "SOFTWARE\\ODBC\\ODBC.INI\\Sales", "Server", "", &type), Variant("10.1.2.3"));
  EXPECT_EQ(type, REG_SZ);
  // Both the data-source name and the setting name ignore letter case.
  EXPECT_EQ(read(hklm, "SOFTWARE\\ODBC\\ODBC.INI\\sales", "server"), Variant("10.1.2.3"));
  EXPECT_EQ(read(hklm, "SOFTWARE\\ODBC\\ODBC.INI\\Ledger", "Server"), Variant("pg.example"));
  // The user's file wins over the system's.
  EXPECT_EQ(read(hklm, "SOFTWARE\\ODBC\\ODBC.INI\\Both", "Server"), Variant("user-side"));
  // "ODBC Data Sources" is taken as a data-source name too, and the space is kept.
  EXPECT_EQ(read(hklm, "SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources", "Ledger"), Variant("PostgreSQL"));
  // A missing setting, or a data source absent from both files, gives the default.
  EXPECT_EQ(read(hklm, "SOFTWARE\\ODBC\\ODBC.INI\\Sales", "Port"), Variant("dflt"));
  EXPECT_EQ(read(hklm, "SOFTWARE\\ODBC\\ODBC.INI\\Nobody", "Server"), Variant("dflt"));
}

}  // namespace
