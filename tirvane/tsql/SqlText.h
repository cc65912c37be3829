// Pieces of SQLite text: quoted names and literals, and texts joined in
// one allocation, as the compiler builds its statements from many short pieces.
#pragma once

#include <string>
#include <string_view>

namespace tirvane::tsql {

// The texts joined, sized once: the compiler's texts are built of many short pieces.
template <class... Parts>
std::string cat(const Parts&... parts) {
  const std::string_view views[] = {std::string_view(parts)...};
  size_t size = 0;
  for (std::string_view v : views) size += v.size();
  std::string text;
  text.reserve(size);
  for (std::string_view v : views) text.append(v.data(), v.size());
  return text;
}

// A name quoted for SQLite: "name" with " doubled.
std::string quoteName(std::string_view name);
// A text literal for SQLite: 'text' with ' doubled.
std::string quoteText(std::string_view text);

}  // namespace tirvane::tsql
