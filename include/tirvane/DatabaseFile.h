// Creating a new, empty database file for the file-database provider
// (provider "Microsoft.Jet.OLEDB.4.0"), and reading the definitions an open
// one keeps. Opening a file that does not exist is an error; creating one is
// this separate, explicit step.
#pragma once

#include <string>
#include <vector>

#include "tirvane/Connection.h"
#include "tirvane/Export.h"

namespace tirvane {

// How a file keeps its transactions. A write-ahead log (two side files,
// "-wal" and "-shm", next to the file) lets readers go on while a process
// writes and makes commits cheaper, but the file must be on a local disk.
// The rollback journal works on any file system, and readers then wait for
// writers. Default takes the registry value HKEY_CURRENT_USER (then
// HKEY_LOCAL_MACHINE) \SOFTWARE\ZARN\Database Files "Journal Mode" ("wal" or
// "delete"), else the write-ahead log. A file keeps its mode once created.
enum class JournalMode { Default, Wal, Delete };

// Creates the file at path (a drive, UNC or POSIX path, as a connection takes
// it). Raises 0x80040E17 when a file of that name exists already, and the
// operating system's refusal (0x80040E09) when it cannot be written.
TIRVANE_API void createDatabaseFile(const std::string& path, JournalMode journal = JournalMode::Default);

// The CREATE statements of the user's tables, views and indexes as the open
// file keeps them (SQLite's dialect), in table order; of one table (name
// compared without case) when table is not empty. The library's own objects
// are left out.
TIRVANE_API std::vector<std::string> schemaStatements(const ConnectionPtr& file, const std::string& table = {});

}  // namespace tirvane
