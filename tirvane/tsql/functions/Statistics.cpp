// Sample and population variance and standard deviation. The values of a
// group (or of a window's frame) are kept, so that the mean is exact before
// deviations are summed and a window can drop rows that leave its frame.
#include "tsql/functions/Statistics.h"

#include <cmath>
#include <deque>

namespace tirvane::tsql {

namespace {

enum Kind : int { kStdev, kStdevP, kVar, kVarP };

using Values = std::deque<double>;

Values** valuesOf(sqlite3_context* ctx, bool create) {
  return static_cast<Values**>(sqlite3_aggregate_context(ctx, create ? static_cast<int>(sizeof(Values*)) : 0));
}

void step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  Values** v = valuesOf(ctx, true);
  if (!v) return sqlite3_result_error_nomem(ctx);
  if (!*v) *v = new Values;
  (*v)->push_back(sqlite3_value_double(argv[0]));
}

// Rows leave a window's frame in the order they entered it.
void inverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  Values** v = valuesOf(ctx, false);
  if (v && *v && !(*v)->empty()) (*v)->pop_front();
}

void result(sqlite3_context* ctx, const Values* v) {
  const int kind = *static_cast<const int*>(sqlite3_user_data(ctx));
  const bool sample = kind == kStdev || kind == kVar;
  const size_t n = v ? v->size() : 0;
  // The sample forms need two values, the population forms one.
  if (n == 0 || (sample && n == 1)) return sqlite3_result_null(ctx);
  double sum = 0;
  for (double x : *v) sum += x;
  const double mean = sum / static_cast<double>(n);
  double squares = 0;
  for (double x : *v) squares += (x - mean) * (x - mean);
  const double variance = squares / static_cast<double>(sample ? n - 1 : n);
  sqlite3_result_double(ctx, kind == kStdev || kind == kStdevP ? std::sqrt(variance) : variance);
}

void value(sqlite3_context* ctx) {
  Values** v = valuesOf(ctx, false);
  result(ctx, v ? *v : nullptr);
}

void final(sqlite3_context* ctx) {
  Values** v = valuesOf(ctx, false);
  result(ctx, v ? *v : nullptr);
  if (v) delete *v;
}

}  // namespace

int registerStatistics(sqlite3* db) {
  static const int kinds[] = {kStdev, kStdevP, kVar, kVarP};
  static const char* const names[] = {"tsql_stdev", "tsql_stdevp", "tsql_var", "tsql_varp"};
  for (int i = 0; i < 4; ++i) {
    const int rc = sqlite3_create_window_function(db, names[i], 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                  const_cast<int*>(&kinds[i]), step, final, value, inverse, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace tirvane::tsql
