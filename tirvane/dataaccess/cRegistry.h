// Read-only registry values. The current-user hive is the file
// ${XDG_CONFIG_HOME:-~/.config}/tirvane/registry.reg, the local-machine hive
// /etc/tirvane/registry.reg, and TIRVANE_REGISTRY names one file that stands
// for both. Keys below SOFTWARE\ODBC\ODBC.INI\<data source> are answered from
// unixODBC's own data-source files, found as unixODBC finds them.
#pragma once

#include <cstdint>
#include <string>

#include "tirvane/Variant.h"

namespace tirvane {

enum ERegistryClassConstants : uint32_t {
  HKEY_CLASSES_ROOT = 0x80000000u,
  HKEY_CURRENT_USER = 0x80000001u,
  HKEY_LOCAL_MACHINE = 0x80000002u,
  HKEY_USERS = 0x80000003u,
};

enum ERegistryValueTypes : int32_t {
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_DWORD_BIG_ENDIAN = 5,
  REG_MULTI_SZ = 7,
};

class cRegistry {
 public:
  uint32_t ClassKey() const { return classKey_; }
  void setClassKey(uint32_t v) { classKey_ = v; }
  const std::string& SectionKey() const { return sectionKey_; }
  void setSectionKey(const std::string& v) { sectionKey_ = v; }
  const std::string& ValueKey() const { return valueKey_; }
  void setValueKey(const std::string& v) { valueKey_ = v; }
  int32_t ValueType() const { return valueType_; }
  void setValueType(int32_t v) { valueType_ = v; }
  const Variant& Default() const { return default_; }
  void setDefault(const Variant& v) { default_ = v; }

  // The value ValueKey of the key SectionKey under ClassKey, read afresh from
  // the files; Default (with ValueType unchanged) when the key or the value is
  // missing. Texts drop their terminator, expandable texts have their
  // %NAME% references expanded, numbers become 32-bit integers, other types
  // an array of byte values. Never raises.
  Variant Value();

  // Where the hives are read from now.
  static std::string CurrentUserFile();
  static std::string LocalMachineFile();

 private:
  uint32_t classKey_ = HKEY_CURRENT_USER;
  std::string sectionKey_;
  std::string valueKey_;
  int32_t valueType_ = REG_SZ;
  Variant default_;
};

}  // namespace tirvane
