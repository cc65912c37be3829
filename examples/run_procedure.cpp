// Runs a stored procedure through cDataAccess and prints its rows, TAB-separated.
// Usage: run_procedure <data source> <database> <user> <password> <procedure> [argument...]
#include <iostream>
#include <vector>

#include "tirvane/Error.h"
#include "tirvane/cDataAccess.h"

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: " << argv[0] << " <data source> <database> <user> <password> <procedure> [argument...]\n";
    return 2;
  }
  tirvane::cDataAccess db;
  db.setDSN(argv[1]);
  db.setDatabaseName(argv[2]);
  db.setUsername(argv[3]);
  db.setPassword(argv[4]);
  std::vector<tirvane::Variant> args(argv + 6, argv + argc);
  try {
    tirvane::RecordsetPtr rs = db.ExecuteCommand(argv[5], tirvane::Variant::array(args));
    for (; rs && !rs->EndOfFile(); rs->MoveNext()) {
      for (long i = 0; i < rs->Fields().Count(); ++i) std::cout << (i ? "\t" : "") << rs->Fields(i).Value().text();
      std::cout << "\n";
    }
  } catch (const tirvane::Error& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
