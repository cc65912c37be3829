#!/usr/bin/env bash
# Several processes on one database file at full count: 4 writer processes x
# 2,500 host transactions (BeginTrans, ExecuteCommand, CommitTrans) and one
# reader process, in write-ahead-log and rollback-journal mode. Prints the
# failures, the latency percentiles and the reader's failed reads. Run it on
# a Release build: multiprocess_load.sh BUILD_DIR [TRANSACTIONS_PER_WRITER]
set -euo pipefail
build=${1:?usage: multiprocess_load.sh BUILD_DIR [TRANSACTIONS_PER_WRITER]}
TIRVANE_LOAD_TRANSACTIONS=${2:-2500} "$build/tirvane/tirvane_dataaccess_tests" \
  --gtest_filter='Journal/MultiProcessLoad.*' --gtest_brief=1
