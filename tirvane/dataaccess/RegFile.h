// Registry branches read from text in the Windows ".reg" export format
// ("Windows Registry Editor Version 5.00" or "REGEDIT4"; UTF-8, or UTF-16
// with its byte-order mark as the Windows editor saves it), so that an
// exported Windows branch carries over. A line that cannot be read is skipped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tirvane {

// One value as stored: its registry type and its bytes. Texts given in
// quotes are kept as UTF-8 with their terminating NUL, as the registry
// stores them; texts given in hex (hex(1), hex(2), hex(7)) are turned from
// UTF-16 into UTF-8.
struct RegValue {
  int32_t type = 1;
  std::string data;
};

class RegFile {
 public:
  static RegFile Parse(std::string_view content);
  // A missing or unreadable file reads as an empty one.
  static RegFile Load(const std::string& path);

  // root is the full root name ("HKEY_LOCAL_MACHINE"); keys and value names
  // compare without regard to letter case; "" names the key's default value.
  const RegValue* Find(const std::string& root, const std::string& key, const std::string& name) const;

 private:
  // Upper-cased "ROOT\KEY\PATH" -> upper-cased value name -> value.
  std::map<std::string, std::map<std::string, RegValue>> keys_;
};

}  // namespace tirvane
