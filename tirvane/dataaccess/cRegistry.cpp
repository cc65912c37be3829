// cRegistry: finds the hive file (or unixODBC's data-source files) for the
// root key, looks the value up and turns it into a variant by its type.
#include "dataaccess/cRegistry.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "dataaccess/RegFile.h"

namespace tirvane {

namespace {

// Converts through unsigned char so bytes above 0x7F never reach toupper as negative values. Every
// section, key and prefix comparison in this file goes through it.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Strips CR as well, so ini files with CR LF endings compare the same; an all-blank line becomes
// empty.
std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// An unset variable and an empty one both give the fallback.
std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// HOME comes first, then the password entry, and as a last resort the root folder.
std::string homeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// Only these four roots have names; any other class key makes Value return the default.
const char* rootName(uint32_t classKey) {
  switch (classKey) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    default: return nullptr;
  }
}

// key = value from [section] of an odbc.ini-style file, names compared without regard to case.
std::optional<std::string> iniValue(const std::string& path, const std::string& section, const std::string& key) {
  // An unreadable file gives nullopt, so the caller can go on to the next file.
  std::ifstream in(path);
  if (!in) return std::nullopt;
  const std::string wantedSection = upper(section);
  const std::string wantedKey = upper(key);
  bool inSection = false;
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A header without a closing bracket ends the current section instead of keeping it open.
      // Every header is tested, so a later section with the same name is searched too. Key lines
      // before the first header never match.
      inSection = close != std::string::npos && upper(trim(line.substr(1, close - 1))) == wantedSection;
      continue;
    }
    if (!inSection) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (upper(trim(line.substr(0, eq))) == wantedKey) return trim(line.substr(eq + 1));
  }
  return std::nullopt;
}

// A data source's setting as unixODBC reads it: the user's file first, then the system's.
std::optional<std::string> odbcSetting(const std::string& dsn, const std::string& key) {
  // ODBCINI names the user's file itself, while ODBCSYSINI names a folder, hence the appended
  // "/odbc.ini".
  const std::string userFile = envOr("ODBCINI", homeFolder() + "/.odbc.ini");
  const std::string systemFile = envOr("ODBCSYSINI", "/etc") + "/odbc.ini";
  // The user's file wins even when the system file also has the key.
  if (auto v = iniValue(userFile, dsn, key)) return v;
  return iniValue(systemFile, dsn, key);
}

// "SOFTWARE\ODBC\ODBC.INI\<dsn>" gives the data-source name; anything else nullopt.
std::optional<std::string> odbcDataSource(const std::string& sectionKey) {
  static const std::string prefix = "SOFTWARE\\ODBC\\ODBC.INI\\";
  std::string key = sectionKey;
  while (!key.empty() && key.front() == '\\') key.erase(0, 1);
  // The key must be longer than the prefix, and the prefix matches in any letter case.
  if (key.size() <= prefix.size() || upper(key.substr(0, prefix.size())) != prefix) return std::nullopt;
  std::string dsn = key.substr(prefix.size());
  while (!dsn.empty() && dsn.back() == '\\') dsn.pop_back();
  // A deeper key such as "...\\Sales\\Sub" still holds a backslash and gives nullopt, so Value
  // looks it up in the hive file instead.
  if (dsn.empty() || dsn.find('\\') != std::string::npos) return std::nullopt;
  return dsn;
}

// %NAME% references replaced by the environment's values; unknown names stay as written.
std::string expandEnvironment(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  // Example: "%A%B%" with A unset and B set to v gives "%Av". The unknown A is copied back, and
  // its closing % then opens the reference to B.
  while (i < text.size()) {
    const size_t open = text.find('%', i);
    if (open == std::string::npos) break;
    const size_t close = text.find('%', open + 1);
    // A % with no partner ends the loop, and the rest is copied as written below.
    if (close == std::string::npos) break;
    out.append(text, i, open - i);
    const std::string name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      out += value;
      i = close + 1;
    } else {
      out += '%';
      out += name;
      i = close;  // the closing % may open the next reference
    }
  }
  out.append(text, i, std::string::npos);
  return out;
}

// Bytes past the end of the data count as zero. Little-endian 1f,00,00,00 gives 31; big-endian
// 00,00,01,02 gives 0x102; ff,ff,ff,ff turns negative through the signed cast.
int32_t fourBytes(const std::string& d, bool bigEndian) {
  uint32_t n = 0;
  for (size_t i = 0; i < 4; ++i) {
    const uint32_t b = i < d.size() ? static_cast<unsigned char>(d[i]) : 0u;
    n |= bigEndian ? b << (8 * (3 - i)) : b << (8 * i);
  }
  return static_cast<int32_t>(n);
}

}  // namespace

// A non-empty TIRVANE_REGISTRY overrides both hives. Without it, an empty XDG_CONFIG_HOME counts
// as unset.
std::string cRegistry::CurrentUserFile() {
  if (const char* one = std::getenv("TIRVANE_REGISTRY"); one && *one) return one;
  return envOr("XDG_CONFIG_HOME", homeFolder() + "/.config") + "/tirvane/registry.reg";
}

std::string cRegistry::LocalMachineFile() {
  if (const char* one = std::getenv("TIRVANE_REGISTRY"); one && *one) return one;
  return "/etc/tirvane/registry.reg";
}

Variant cRegistry::Value() {
  try {
    const char* root = rootName(classKey_);
    if (!root) return default_;
    RegValue found;
    // Only the machine and user roots consult the ODBC files. Any other root holding such a key
    // falls through below and gets the default, because it has no hive file.
    if (auto dsn = odbcDataSource(sectionKey_);
        dsn && (classKey_ == HKEY_LOCAL_MACHINE || classKey_ == HKEY_CURRENT_USER)) {
      auto setting = odbcSetting(*dsn, valueKey_);
      if (!setting) return default_;
      found.type = REG_SZ;
      // The terminator is appended so this text has the same shape as one from a hive file, and
      // the common trim below removes it.
      found.data = *setting + '\0';
    } else {
      std::string path;
      if (classKey_ == HKEY_CURRENT_USER) path = CurrentUserFile();
      if (classKey_ == HKEY_LOCAL_MACHINE) path = LocalMachineFile();
      if (path.empty()) return default_;
      const RegFile file = RegFile::Load(path);
      const RegValue* v = file.Find(root, sectionKey_, valueKey_);
      if (!v) return default_;
      found = *v;
    }
    // Set only once a value is found; every miss leaves ValueType as it was.
    valueType_ = found.type;
    std::string& d = found.data;
    switch (found.type) {
      case REG_SZ:
      case REG_MULTI_SZ:
      case REG_EXPAND_SZ:
        // Only the final terminator goes, so a multi-string keeps its inner ones.
        if (!d.empty() && d.back() == '\0') d.pop_back();
        return found.type == REG_EXPAND_SZ ? Variant(expandEnvironment(d)) : Variant(d);
      case REG_DWORD:
      case REG_DWORD_BIG_ENDIAN:
        return Variant(fourBytes(d, found.type == REG_DWORD_BIG_ENDIAN));
      // REG_BINARY and any unknown type both become an array of byte values from 0 to 255.
      default: {
        std::vector<Variant> bytes;
        bytes.reserve(d.size());
        for (char c : d) bytes.emplace_back(static_cast<int16_t>(static_cast<unsigned char>(c)));
        return Variant::array(std::move(bytes));
      }
    }
  } catch (...) {
    return default_;
  }
}

}  // namespace tirvane
