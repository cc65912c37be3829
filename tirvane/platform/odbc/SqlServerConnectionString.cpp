// OLE DB keywords of SQL Server mapped onto ODBC driver keywords. FreeTDS
// takes the port as its own keyword; other drivers take "host,port".
#include "platform/odbc/SqlServerConnectionString.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/odbc/OdbcConnectionString.h"
#include "tirvane/Error.h"

namespace tirvane::odbc {

namespace {

// SQL Server 2008 and later; newer servers accept it, and the login settles
// on the lower of the two versions.
constexpr const char* kTdsVersion = "7.3";

std::string trim(std::string s) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
  s.erase(std::find_if_not(s.rbegin(), s.rend(), blank).base(), s.end());
  return s;
}

bool startsWithNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

const std::string* firstOf(const std::vector<std::pair<std::string, std::string>>& keywords,
                           std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (const std::string* v = findKeyword(keywords, key)) return v;
  return nullptr;
}

}  // namespace

std::string sqlServerDriverName() {
  const char* name = std::getenv(kSqlServerDriverVariable);
  if (name && *name) return name;
  return kDefaultSqlServerDriver;
}

SqlServerConnectionString translateSqlServerConnectionString(std::string_view oledb, const std::string& user,
                                                             const std::string& password,
                                                             const std::string& driver) {
  const auto keywords = parseKeywords(oledb);
  SqlServerConnectionString out;

  const std::string* source = firstOf(keywords, {"Data Source", "Server", "Address", "Addr", "Network Address"});
  std::string server = source ? trim(*source) : std::string();
  out.dataSource = server;
  // Protocol prefixes of the client libraries: only TCP exists here.
  for (const char* prefix : {"tcp:", "np:", "lpc:", "admin:"})
    if (startsWithNoCase(server, prefix)) server = trim(server.substr(std::char_traits<char>::length(prefix)));
  std::string port;
  if (const size_t comma = server.rfind(','); comma != std::string::npos) {
    port = trim(server.substr(comma + 1));
    server = trim(server.substr(0, comma));
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit) ||
        std::atoi(port.c_str()) < 1 || std::atoi(port.c_str()) > 65535)
      raiseError(errnum::kInvalidArgument, "The SQL Server port '" + port + "' in the Data Source is not a port number.");
  }
  if (server == "(local)" || server == ".") server = "localhost";
  if (server.empty()) raiseError(errnum::kInvalidArgument, "The SQL Server connection string names no Data Source.");

  if (const std::string* catalog = firstOf(keywords, {"Initial Catalog", "Database"})) out.catalog = trim(*catalog);
  const std::string* uid = firstOf(keywords, {"User ID", "UID", "User"});
  const std::string* pwd = firstOf(keywords, {"Password", "PWD"});
  const std::string* app = findKeyword(keywords, "Application Name");
  const std::string* wsid = findKeyword(keywords, "Workstation ID");

  std::string lowerDriver = driver;
  std::transform(lowerDriver.begin(), lowerDriver.end(), lowerDriver.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool freeTds = lowerDriver.find("freetds") != std::string::npos || lowerDriver.find("tdsodbc") != std::string::npos;
  out.odbc = "DRIVER={" + driver + "};";
  if (freeTds) {
    out.odbc += odbcAttribute("SERVER", server);
    if (!port.empty()) out.odbc += odbcAttribute("PORT", port);
  } else {
    out.odbc += odbcAttribute("SERVER", port.empty() ? server : server + "," + port);
  }
  if (!out.catalog.empty()) out.odbc += odbcAttribute("DATABASE", out.catalog);
  const std::string& userId = !user.empty() ? user : (uid ? *uid : user);
  const std::string& secret = !password.empty() || !user.empty() ? password : (pwd ? *pwd : password);
  if (!userId.empty()) out.odbc += odbcAttribute("UID", userId);
  if (!userId.empty() || !secret.empty()) out.odbc += odbcAttribute("PWD", secret);
  // A fixed protocol: FreeTDS's automatic choice falls back to the Sybase
  // protocol when a server does not answer, and then waits without end.
  if (freeTds) out.odbc += odbcAttribute("TDS_Version", kTdsVersion);
  if (app && !app->empty()) out.odbc += odbcAttribute("APP", *app);
  if (wsid && !wsid->empty()) out.odbc += odbcAttribute("WSID", *wsid);
  return out;
}

}  // namespace tirvane::odbc
