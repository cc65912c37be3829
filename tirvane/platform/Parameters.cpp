// The parameters collection of a command.
#include "tirvane/Parameters.h"

#include <cctype>

#include "tirvane/Error.h"

namespace tirvane {

namespace {
[[noreturn]] void notFound(const std::string& what) {
  raiseError(errnum::kItemNotFound, "Item cannot be found in the collection corresponding to the requested name or "
                                    "ordinal. (" + what + ")");
}

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
}  // namespace

Parameter& Parameters::Item(long index) {
  if (index < 0 || index >= Count()) notFound(std::to_string(index));
  return items_[static_cast<size_t>(index)];
}

Parameter& Parameters::Item(const std::string& name) {
  for (Parameter& p : items_)
    if (sameName(p.Name, name)) return p;
  notFound(name);
}

void Parameters::Delete(long index) {
  Item(index);
  items_.erase(items_.begin() + index);
}

std::vector<Variant> Parameters::values() const {
  std::vector<Variant> out;
  out.reserve(items_.size());
  for (const Parameter& p : items_) out.push_back(p.Value);
  return out;
}

}  // namespace tirvane
