// The table of providers, filled by each provider when the library loads,
// and what every provider shares.
#include "platform/ProviderSession.h"

#include <map>

#include "tirvane/Error.h"

namespace tirvane {

namespace {
std::map<std::string, SessionFactory>& factories() {
  static std::map<std::string, SessionFactory> table;
  return table;
}
}  // namespace

std::vector<ResultData> ProviderSession::executeWithParameters(const std::string& text,
                                                               const std::vector<Variant>& params,
                                                               int32_t commandTimeout) {
  if (!params.empty())
    raiseError(errnum::kInvalidArgument, "This provider takes no parameter values for a statement text.");
  return execute(text, commandTimeout);
}

bool registerProvider(const std::string& kind, SessionFactory factory) {
  factories()[kind] = std::move(factory);
  return true;
}

std::unique_ptr<ProviderSession> createSession(const std::string& kind) {
  auto it = factories().find(kind);
  if (it == factories().end())
    raiseError(errnum::kUnspecified, "Provider cannot be found. It may not be properly installed. (" + kind + ")");
  return it->second();
}

SessionFactory registeredProvider(const std::string& kind) {
  auto it = factories().find(kind);
  return it == factories().end() ? SessionFactory() : it->second;
}

}  // namespace tirvane
