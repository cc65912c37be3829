// What the provider keeps beside the user's tables: the creation and change
// times of tables and views (table "_tirvane_objects"), the per-connection
// system view MSysObjects (Name, Type 1 table / 5 saved query, DateCreate,
// DateUpdate), the schema rowsets of tables (20) and views (23), and the
// triggers that store dates as "YYYY-MM-DD HH:MM:SS" text and yes/no values
// as -1/0 whatever form a statement writes them in. The triggers use SQLite's
// own SQL only, so that other programs can write the file too.
#pragma once

#include <sqlite3.h>

#include <string>

#include "tirvane/Recordset.h"

namespace tirvane::jet {

// Names beginning with this are the provider's own and never listed.
inline constexpr const char* kOwnPrefix = "_tirvane_";

// Creates the bookkeeping table when missing; false when it is missing and
// cannot be created (a read-only file).
bool ensureBookkeeping(sqlite3* db);
bool hasBookkeeping(sqlite3* db);

// (Re)creates the connection's MSysObjects view.
void installSystemViews(sqlite3* db);

// Records that an object was created now (or changed now), or was dropped.
void recordCreated(sqlite3* db, const std::string& name);
void recordChanged(sqlite3* db, const std::string& name);
void recordDropped(sqlite3* db, const std::string& name);

// adSchemaTables (20) or adSchemaViews (23), in case-insensitive name order.
ResultData schemaRowset(sqlite3* db, int32_t schema);

// (Re)creates the triggers that store the dates and yes/no values of a table.
void installNormalizers(sqlite3* db, const std::string& table);

// Rewrites the triggers of files written by earlier versions, which called
// jet_storedate and jet_storebool; a read-only or busy file keeps them.
void upgradeNormalizers(sqlite3* db);

// Registers jet_storedate and jet_storebool for the triggers of such files.
int registerStoreFunctions(sqlite3* db);

}  // namespace tirvane::jet
