// The table of providers, filled by each provider when the library loads.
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
