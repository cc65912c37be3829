// Saved queries in a database file for hosts: CreateQuery stores a converted
// statement as a view under the first free name "QUERY<n>"; DeleteQuery
// removes a saved query by name through the desktop engine object, never
// failing towards its caller. Holds no connection of its own.
#pragma once

#include "tirvane/Export.h"

#include <string>

#include "tirvane/Connection.h"
#include "tirvane/Variant.h"

namespace tirvane {

class TIRVANE_API clsDaoAccess {
 public:
  // Path of the database file DeleteQuery opens. Not checked.
  const std::string& cDbPath() const { return dbPath_; }
  void setcDbPath(const std::string& path) { dbPath_ = path; }

  // Converts sSQL and creates it as a view on Con; returns the view's name once
  // the view is listed by the connection. Raises 0x80040E14 (combined with
  // 0x80040000 as every error it passes on) when the engine refuses the
  // converted statement, and a clear error when no free name is found among
  // the first 1,000 or the view does not appear within 10 seconds.
  std::string CreateQuery(std::string& sSQL, ConnectionPtr& Con);
  // Deletes the saved query QName from the file at cDbPath; always an empty
  // variant, whatever failed.
  Variant DeleteQuery(std::string& QName);

 private:
  std::string dbPath_;
};

}  // namespace tirvane
