// The journal, synchronisation and lock-wait settings of database files.
#include "platform/jet/FileSettings.h"

#include <cctype>
#include <cstdio>

#include "dataaccess/cRegistry.h"
#include "platform/jet/JetErrors.h"
#include "tirvane/Error.h"

namespace tirvane::jet {

namespace {

// WAL side files are checkpointed back into the file from this size on, and
// cut back to it afterwards, so that they do not keep growing.
constexpr int kCheckpointPages = 1000;
constexpr int kWalSizeLimitBytes = 4 * 1024 * 1024;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Variant registryValue(const char* name) {
  for (uint32_t root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    cRegistry reg;
    reg.setClassKey(root);
    reg.setSectionKey(kSettingsKey);
    reg.setValueKey(name);
    reg.setValueType(REG_SZ);
    reg.setDefault(Variant::null());
    Variant v = reg.Value();
    if (!v.isNull()) return v;
  }
  return Variant::null();
}

std::string registrySetting(const char* name) {
  const Variant v = registryValue(name);
  return v.isNull() ? std::string() : lower(v.text());
}

[[noreturn]] void badSetting(const std::string& what, const std::string& value, const char* allowed) {
  raiseError(errnum::kInvalidArgument, "The " + what + " '" + value + "' is not valid: use " + allowed + ".");
}

}  // namespace

int lockTimeoutMs() {
  const Variant v = registryValue(kLockTimeoutValue);
  if (v.type() != VarType::Long || v.toLong() < 0) return kDefaultLockTimeoutMs;
  return static_cast<int>(v.toLong());
}

JournalMode resolveJournalMode(JournalMode mode) {
  if (mode != JournalMode::Default) return mode;
  const std::string v = registrySetting(kJournalValue);
  if (v.empty() || v == "wal") return JournalMode::Wal;
  if (v == "delete") return JournalMode::Delete;
  badSetting(std::string("registry value \"") + kJournalValue + "\"", v, "wal or delete");
}

bool synchronousNormal(const std::optional<Variant>& property) {
  const bool given = property && !property->isNull() && !property->isMissing() && !property->text().empty();
  const std::string v = given ? lower(property->text()) : registrySetting(kSynchronousValue);
  if (v.empty() || v == "full") return false;
  if (v == "normal") return true;
  badSetting(given ? "property \"Jet OLEDB:Synchronous\"" : std::string("registry value \"") + kSynchronousValue + "\"",
             v, "full or normal");
}

bool keepsWriteAheadLog(const std::string& path) {
  // The file format's read and write versions (offsets 18 and 19) are 2 in that mode.
  unsigned char header[20] = {};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const size_t got = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  return got == sizeof header && header[18] == 2 && header[19] == 2;
}

void configureConnection(sqlite3* db, bool synchronousNormal) {
  sqlite3_busy_timeout(db, lockTimeoutMs());
  // Automatic checkpoints are passive: they copy what no reader still needs
  // and never wait for a lock, so no caller stalls behind them.
  sqlite3_wal_autocheckpoint(db, kCheckpointPages);
  execSql(db, std::string("PRAGMA synchronous = ") + (synchronousNormal ? "NORMAL" : "FULL") +
                  "; PRAGMA journal_size_limit = " + std::to_string(kWalSizeLimitBytes));
}

void setJournalMode(sqlite3* db, JournalMode mode) {
  const char* wanted = mode == JournalMode::Delete ? "delete" : "wal";
  PreparedStatement st(db, std::string("PRAGMA journal_mode = ") + wanted);
  if (!st.step() || lower(st.text(0)) != wanted)
    raiseError(errnum::kUnspecified, std::string("The database file could not be put into ") +
                                         (mode == JournalMode::Delete ? "rollback-journal" : "write-ahead-log") +
                                         " mode.");
}

}  // namespace tirvane::jet
