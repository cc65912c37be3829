// Command: statement texts with their parameter values, and stored-procedure
// calls, on a connection.
#include "tirvane/Command.h"

#include "platform/ProviderSession.h"
#include "tirvane/Error.h"

namespace tirvane {

RecordsetPtr Command::Execute(int64_t* recordsAffected, const Variant& parameters, int32_t options) {
  if (!connection_) raiseError(errnum::kObjectClosed, "The command has no active connection.");
  std::vector<Variant> args;
  if (const VariantArray* a = parameters.arrayPtr()) {
    args = a->items;
  } else if (!parameters.isMissing()) {
    args.push_back(parameters);
  } else {
    args = parameters_.values();
  }
  ProviderSession& session = connection_->session();
  std::vector<ResultData> results = commandType_ == adCmdStoredProc
                                        ? session.callProcedure(commandText_, args, commandTimeout_)
                                        : session.executeWithParameters(commandText_, args, commandTimeout_);
  if (recordsAffected) *recordsAffected = results.empty() ? -1 : results.front().recordsAffected;
  if (options != -1 && (options & adExecuteNoRecords)) return nullptr;
  RecordsetPtr rs = Recordset::fromResults(
      connection_, commandText_, commandType_ == adCmdStoredProc ? adCmdStoredProc : adCmdText,
      std::move(results), adOpenForwardOnly, adLockReadOnly);
  rs->setCallArguments(std::move(args));
  return rs;
}

}  // namespace tirvane
