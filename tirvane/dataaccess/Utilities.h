// Helpers shared by the whole library: the pseudo-random generator, the
// randomised back-off wait before a retry, the two retry loops (the
// unspecified error, and the desktop engine's record-locked errors) and the
// test whether a query returned no rows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/PermanentError.h"
#include "tirvane/Error.h"
#include "tirvane/Recordset.h"

namespace tirvane {

// Seeds this thread's generator from the time of day.
void Randomize();
// A uniform number in [0, 1) from this thread's generator.
double Rnd();

// Waits before retry n: a whole number of milliseconds drawn from 1000..2999,
// times n squared (1 to 3 s for n = 1, 4 to 12 s for n = 2, ...), pumping
// the host's messages meanwhile. Never raises.
void BackOffWait(int16_t n);

// True for no recordset, a closed one, or an open one without rows.
bool IsEmptyRecordset(const RecordsetPtr& rs);

// Begins the description of the error a call raises when the database stays
// locked after every retry.
inline constexpr const char* kDatabaseBusyMessage = "The database is currrently busy, please try again later.";

// Runs step; when it fails with 0x80004005, increments nAttempt and, while it
// is below 3, waits with BackOffWait(nAttempt) and runs the step again. At 3,
// and for any other error or a permanent one, the error propagates unchanged. The counter is
// shared by every step of one call, so a call retries at most twice in all.
template <class Step>
auto RetryUnspecified(int16_t& nAttempt, Step&& step) -> decltype(step()) {
  for (;;) {
    try {
      return step();
    } catch (const Error& e) {
      if (e.number() != errnum::kUnspecified || isPermanent(e)) throw;
      if (++nAttempt >= 3) throw;
      BackOffWait(nAttempt);
    }
  }
}

// Runs step; when the database reports a locked record (3186, 3187, 3260) it
// waits with BackOffWait(1..4) and tries again. When the fourth retry fails
// too, the error is raised again with its number and source and a
// description that begins with kDatabaseBusyMessage and says that nothing
// was saved: a caller can never take the step for done. Other errors are
// raised again with their number, source and description.
template <class Step>
void RetryWhileBusy(Step&& step) {
  int16_t i = 0;
  for (;;) {
    try {
      step();
      return;
    } catch (const Error& e) {
      const int32_t n = e.number();
      if (n != errnum::kJetRecordLocked1 && n != errnum::kJetRecordLocked2 && n != errnum::kJetRecordLocked3)
        throw Error(e.number(), e.source(), e.description());
      if (i > 3)
        throw Error(n, e.source(), std::string(kDatabaseBusyMessage) + " Nothing was saved. (" + e.description() + ")");
      ++i;
      BackOffWait(i);
    }
  }
}

}  // namespace tirvane
