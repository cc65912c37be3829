#!/usr/bin/env bash
# Installs what building and running need (scripts/setup.sh) and what the
# tests and benchmarks add: GoogleTest and Google Benchmark, a PostgreSQL
# server and its ODBC driver for the ODBC tests, the sqlite3 shell and Python
# for the file and tool tests, pytest for the Python module's tests, Xvfb and
# X tools for the navigation bar, and clang for the fuzz targets.
set -euo pipefail
exec bash "$(dirname "$0")/setup.sh" \
  libgtest-dev libgmock-dev libbenchmark-dev \
  postgresql odbc-postgresql \
  sqlite3 python3 python3-pytest \
  xvfb xdotool x11-apps \
  clang libclang-rt-14-dev
