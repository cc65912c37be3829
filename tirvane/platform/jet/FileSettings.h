// How database files live on disk: the journal mode a new file gets, how
// durable commits are, and how long a call waits for a lock another process
// holds. A setting comes from the caller, else from the registry (current
// user, then local machine), else from the defaults: write-ahead log, full
// synchronisation.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>

#include "tirvane/DatabaseFile.h"
#include "tirvane/Variant.h"

namespace tirvane::jet {

// The registry key of the settings and its values: "Journal Mode" ("wal" or
// "delete"), "Synchronous" ("full" or "normal") and "Lock Timeout" (a dword
// of milliseconds).
inline constexpr const char* kSettingsKey = "SOFTWARE\\ZARN\\Database Files";
inline constexpr const char* kJournalValue = "Journal Mode";
inline constexpr const char* kSynchronousValue = "Synchronous";
inline constexpr const char* kLockTimeoutValue = "Lock Timeout";
inline constexpr int kDefaultLockTimeoutMs = 5000;

// How long a statement, BEGIN or COMMIT waits for another connection's lock
// before it gives up with the busy error; the same on every path.
int lockTimeoutMs();
// The connection property that chooses the synchronisation of one connection.
inline constexpr const char* kSynchronousProperty = "JET OLEDB:SYNCHRONOUS";

// The journal mode for a new file: mode itself unless Default, else the registry's.
JournalMode resolveJournalMode(JournalMode mode);
// "full" or "normal" (letter case ignored) from the property when given,
// else from the registry; raises 0x80070057 for any other text.
bool synchronousNormal(const std::optional<Variant>& property);

// Whether the header of a file says write-ahead-log mode.
bool keepsWriteAheadLog(const std::string& path);

// Applies the settings every connection on a file gets.
void configureConnection(sqlite3* db, bool synchronousNormal);
// Puts a file that holds no data yet into a journal mode.
void setJournalMode(sqlite3* db, JournalMode mode);

}  // namespace tirvane::jet
