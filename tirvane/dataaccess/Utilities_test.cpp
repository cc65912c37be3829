// Back-off waits on the host's clock with its pump called, the two retry
// loops, and the empty-result test.
#include "dataaccess/Utilities.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <limits>

#include "dataaccess/DataAccessTesting.h"
#include "dataaccess/clsTimer.h"
#include "platform/jet/JetTesting.h"

using namespace tirvane;
using tirvane::testing::HostRecorder;

namespace {

TEST(clsTimer, WaitsOnTheHostClockPumpingBetweenSlices) {
  HostRecorder host;
  double half = 0.5;
  clsTimer().Wait(half);
  ASSERT_EQ(host.clock->waits().size(), 1u);
  EXPECT_DOUBLE_EQ(host.clock->waits()[0], 0.5);
  // 500 ms in slices of at most 20 ms, the pump called after each.
  EXPECT_GE(host.pumps, 25);
  EXPECT_EQ(host.pumps, host.clock->sleeps());
  EXPECT_TRUE(host.messages.empty());
}

TEST(clsTimer, DurationsThatAreNotAWaitReturnAtOnce) {
  HostRecorder host;
  for (double seconds : {0.0, -3.0, std::nan(""), -std::numeric_limits<double>::infinity()}) clsTimer().Wait(seconds);
  EXPECT_EQ(host.clock->sleeps(), 0);
}

TEST(clsTimer, FailureWhileWaitingShowsAMessageAndEndsTheWait) {
  HostRecorder host;
  host::setMessagePump([&] {
    if (++host.pumps == 3) throw Error(1234, "HostApp", "pump broke");
  });
  double endless = 1e300;  // cut to a long but finite wait
  EXPECT_NO_THROW(clsTimer().Wait(endless));
  EXPECT_EQ(host.pumps, 3);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "1234 pump broke\r\nHostApp");
  EXPECT_EQ(host.messages[0].style, kMsgBoxOkOnly);
}

TEST(clsTimer, RealClockWaitsAtLeastTheTime) {
  int pumps = 0;
  host::setMessagePump([&] { ++pumps; });
  const auto start = std::chrono::steady_clock::now();
  double seconds = 0.1;
  clsTimer().Wait(seconds);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  host::setMessagePump(nullptr);
  EXPECT_GE(elapsed, std::chrono::milliseconds(100));
  EXPECT_GE(pumps, 5);
}

TEST(BackOffWait, WaitsGrowWithTheSquareOfTheAttempt) {
  Randomize();
  for (int16_t n = 1; n <= 4; ++n) {
    HostRecorder host;
    for (int i = 0; i < 40; ++i) BackOffWait(n);
    const auto waits = host.clock->waits();
    ASSERT_EQ(waits.size(), 40u);
    double lowest = 1e9, highest = 0;
    for (double w : waits) {
      // A whole number of milliseconds from 1000 to 2999, times n squared.
      const double base = w / (n * n);
      EXPECT_GE(base, 1.0) << "n=" << n;
      EXPECT_LE(base, 2.999 + 1e-9) << "n=" << n;
      EXPECT_NEAR(w * 1000, std::round(w * 1000), 1e-6);
      lowest = std::min(lowest, base);
      highest = std::max(highest, base);
    }
    // Drawn at random, not one fixed value.
    EXPECT_GT(highest - lowest, 0.2) << "n=" << n;
  }
}

// A step that fails with the given numbers, in order, then succeeds.
struct FlakyStep {
  std::deque<int32_t> failures;
  int calls = 0;
  int operator()() {
    ++calls;
    if (!failures.empty()) {
      const int32_t n = failures.front();
      failures.pop_front();
      throw Error(n, "Provider", "failure " + std::to_string(n), "help.chm", 77);
    }
    return 42;
  }
};

TEST(RetryUnspecified, RetriesTwiceInAllThenRaisesUnchanged) {
  const int32_t u = errnum::kUnspecified;
  struct Case {
    std::deque<int32_t> failures;
    int calls;
    size_t waits;
    int32_t raised;  // 0: the step's result comes back
  } cases[] = {
      {{}, 1, 0, 0},
      {{u}, 2, 1, 0},
      {{u, u}, 3, 2, 0},
      {{u, u, u}, 3, 2, u},
      {{errnum::kStatementRefused}, 1, 0, errnum::kStatementRefused},
      {{u, errnum::kStatementRefused}, 2, 1, errnum::kStatementRefused},
  };
  for (Case& c : cases) {
    HostRecorder host;
    FlakyStep step{c.failures};
    int16_t nAttempt = 0;
    try {
      EXPECT_EQ(RetryUnspecified(nAttempt, step), 42);
      EXPECT_EQ(c.raised, 0);
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.raised);
      EXPECT_EQ(e.source(), "Provider");
      EXPECT_EQ(e.helpFile(), "help.chm");
      EXPECT_EQ(e.helpContext(), 77);
    }
    EXPECT_EQ(step.calls, c.calls);
    const auto waits = host.clock->waits();
    ASSERT_EQ(waits.size(), c.waits);
    if (c.waits > 0) {
      EXPECT_TRUE(waits[0] >= 1 && waits[0] < 3) << waits[0];
    }
    if (c.waits > 1) {
      EXPECT_TRUE(waits[1] >= 4 && waits[1] < 12) << waits[1];
    }
  }
}

TEST(RetryUnspecified, CounterIsSharedByTheStepsOfOneCall) {
  HostRecorder host;
  int16_t nAttempt = 0;
  FlakyStep first{{errnum::kUnspecified}};
  FlakyStep second{{errnum::kUnspecified, errnum::kUnspecified}};
  RetryUnspecified(nAttempt, first);
  EXPECT_THROW(RetryUnspecified(nAttempt, second), Error);
  EXPECT_EQ(second.calls, 2);
  EXPECT_EQ(host.clock->waits().size(), 2u);
}

TEST(RetryWhileBusy, FourRetriesThenTheBusyError) {
  const int32_t locked = errnum::kJetRecordLocked3;
  struct Case {
    std::deque<int32_t> failures;
    bool done;
    int calls;
  } cases[] = {
      {{}, true, 1},
      {{errnum::kJetRecordLocked1, errnum::kJetRecordLocked2}, true, 3},
      {{locked, locked, locked, locked}, true, 5},
      {{locked, locked, locked, locked, locked}, false, 5},
  };
  for (Case& c : cases) {
    HostRecorder host;
    FlakyStep step{c.failures};
    std::string description;
    const int32_t raised = tirvane::testing::errorOf([&] { RetryWhileBusy([&] { step(); }); }, &description);
    EXPECT_EQ(raised, c.done ? 0 : locked);
    EXPECT_EQ(step.calls, c.calls);
    const auto waits = host.clock->waits();
    ASSERT_EQ(waits.size(), static_cast<size_t>(c.calls - 1));
    for (size_t i = 0; i < waits.size(); ++i) {
      const double n2 = static_cast<double>((i + 1) * (i + 1));
      EXPECT_TRUE(waits[i] >= n2 && waits[i] < 3 * n2) << "wait " << i + 1 << ": " << waits[i];
    }
    // The caller gets the error; no message box hides it.
    EXPECT_TRUE(host.messages.empty());
    if (!c.done) {
      EXPECT_EQ(description, "The database is currrently busy, please try again later. Nothing was saved. (failure " +
                                 std::to_string(locked) + ")");
    }
  }
}

TEST(RetryWhileBusy, OtherErrorsKeepNumberSourceAndDescription) {
  HostRecorder host;
  FlakyStep step{{errnum::kConstraintViolation}};
  try {
    RetryWhileBusy([&] { step(); });
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), errnum::kConstraintViolation);
    EXPECT_EQ(e.source(), "Provider");
    EXPECT_EQ(e.description(), "failure " + std::to_string(errnum::kConstraintViolation));
  }
  EXPECT_TRUE(host.clock->waits().empty());
}

TEST(IsEmptyRecordset, NoneClosedOrWithoutRows) {
  EXPECT_TRUE(IsEmptyRecordset(nullptr));
  EXPECT_TRUE(IsEmptyRecordset(Recordset::create()));

  ResultData noRows;
  noRows.fields.push_back(FieldInfo{"n", adInteger});
  ResultData twoRows = noRows;
  twoRows.rows = {{Variant(int32_t(1))}, {Variant(int32_t(2))}};
  auto make = [](const ResultData& d) {
    return Recordset::fromResults(nullptr, "", adCmdText, std::deque<ResultData>{d}, adOpenStatic, adLockReadOnly);
  };
  EXPECT_TRUE(IsEmptyRecordset(make(noRows)));
  RecordsetPtr rows = make(twoRows);
  EXPECT_FALSE(IsEmptyRecordset(rows));
  // Whatever the position: past the last row it still has rows.
  rows->MoveLast();
  rows->MoveNext();
  ASSERT_TRUE(rows->EndOfFile());
  EXPECT_FALSE(IsEmptyRecordset(rows));
  // A statement's row count: a result without columns leaves the recordset closed.
  EXPECT_TRUE(IsEmptyRecordset(make(ResultData{})));
}

}  // namespace
