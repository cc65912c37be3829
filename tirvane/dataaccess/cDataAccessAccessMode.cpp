// The database-file paths of cDataAccess. This build has no procedure
// emulator yet: each path raises a clear error instead.
#include "tirvane/Error.h"
#include "tirvane/cDataAccess.h"

namespace tirvane {

namespace {
[[noreturn]] void raiseNotSupported() {
  raiseError(errnum::kUnspecified, "Database files are not supported by this build yet");
}
}  // namespace

RecordsetPtr cDataAccess::ExecuteCommandAccess(const std::string&, const Variant&) { raiseNotSupported(); }

RecordsetPtr cDataAccess::ExecuteSQLAccess(const std::string&, bool, int16_t&) { raiseNotSupported(); }

RecordsetPtr cDataAccess::NextRecordSetAccess() { raiseNotSupported(); }

RecordsetPtr cDataAccess::RsRequeryAccess() { raiseNotSupported(); }

}  // namespace tirvane
