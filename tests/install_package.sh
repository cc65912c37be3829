#!/usr/bin/env bash
# Installs the built tree into a clean scratch prefix and uses it as a user
# would: the installed tool runs from there without a library path, its
# manual page is there, the Python module imports from there, and small
# programs build against the libraries with find_package and with pkg-config,
# then run.
set -euo pipefail
build=$1
export ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
fail() { echo "$*"; exit 1; }

# The navigation bar is optional in a build; when it was built it is installed too.
lumeth=no
[ -f "$prefix/include/lumeth/Navrix_Control.h" ] && lumeth=yes
[ -f "$prefix/include/tirvane/cDataAccess.h" ] || fail "missing include/tirvane/cDataAccess.h"
ls "$prefix"/lib*/libtirvane.so.* > /dev/null
[ -f "$prefix/share/man/man1/tirvane.1" ] || fail "missing the manual page"
libdir=$(dirname "$(ls "$prefix"/lib*/libtirvane.so | head -1)")
[ -f "$libdir/pkgconfig/tirvane.pc" ] || fail "missing tirvane.pc"
if [ $lumeth = yes ]; then
  ls "$libdir"/liblumeth.so.* > /dev/null
  [ -f "$libdir/pkgconfig/lumeth.pc" ] || fail "missing lumeth.pc"
fi

# The library exports its public API only: nothing of the engine or the providers.
exported=$(nm -D --defined-only -C "$libdir/libtirvane.so")
internal=$(grep -cE ' tirvane::(tsql|jet|odbc|adox|dao|literaltext)::' <<< "$exported" || true)
[ "$internal" = "0" ] || fail "the library exports $internal internal symbols"
for api in 'tirvane::storeProcedures(' 'tirvane::checkTsql(' 'tirvane::writeSchemaScript('; do
  grep -qF " T $api" <<< "$exported" || fail "the library does not export $api"
done

# The installed tool finds its library through its RUNPATH, from this prefix.
out=$(env -u LD_LIBRARY_PATH "$prefix/bin/tirvane" --version) || fail "the installed tool does not run: $out"
[ "${out#tirvane }" != "$out" ] || fail "unexpected version output: $out"
(cd "$work" && env -u LD_LIBRARY_PATH "$prefix/bin/tirvane" newdb moved.db > /dev/null) || fail "newdb from the prefix"

sanitize=()
if grep -q 'TL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  sanitize=(-fsanitize=address,undefined)
fi

mkdir -p "$work/consumer"
# The consumer stores a procedure and a function through the public calls,
# lists them, checks a text, and runs the procedure; it prints one line.
cat > "$work/consumer/tirvane_main.cpp" <<'CPP'
#include <tirvane/Connection.h>
#include <tirvane/DatabaseFile.h>
#include <tirvane/Error.h>
#include <tirvane/StoredProcedures.h>
#include <tirvane/TsqlText.h>
#include <tirvane/cDataAccess.h>
#include <iostream>
int main(int argc, char** argv) {
  try {
    tirvane::createDatabaseFile(argv[1]);
    tirvane::ConnectionPtr file = tirvane::Connection::create();
    file->setProvider(tirvane::kJetProvider);
    file->Open(argv[1]);
    tirvane::storeProcedures(file, "CREATE PROCEDURE Twice @N int AS SELECT @N * 2 AS V\nGO\n"
                                   "CREATE FUNCTION dbo.Double (@X int) RETURNS int AS BEGIN RETURN @X * 2 END\n");
    for (const std::string& name : tirvane::listProcedures(file)) std::cout << name << ' ';
    for (const tirvane::CheckResult& r : tirvane::checkTsql("SELECT 1\nGO\nSELEC 2\n", "t.sql"))
      std::cout << r.status << ' ';
    file->Close();
    tirvane::cDataAccess db;
    db.setDBConnection(argv[1]);
    db.setDatabaseName("consumer");
    db.setUsername("consumer");
    tirvane::RecordsetPtr rs = db.ExecuteCommand("Twice", tirvane::Variant::array({tirvane::Variant(21)}));
    std::cout << rs->Fields(0).Value().text() << '\n';
  } catch (const tirvane::Error& e) {
    std::cout << "error " << e.what() << '\n';
  }
  return 0;
}
CPP
cat > "$work/consumer/lumeth_main.cpp" <<'CPP'
#include <lumeth/Navrix_Control.h>
#include <QApplication>
#include <iostream>
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumeth::Navrix_Control bar;
  bar.setMenusMax(2);
  std::cout << bar.MenusMax() << '\n';
  return 0;
}
CPP

# find_package
{
  echo 'cmake_minimum_required(VERSION 3.25)'
  echo 'project(consumer LANGUAGES CXX)'
  echo 'set(CMAKE_CXX_STANDARD 20)'
  echo 'find_package(tirvane REQUIRED)'
  echo 'add_executable(tirvane_consumer tirvane_main.cpp)'
  echo 'target_link_libraries(tirvane_consumer PRIVATE tirvane::tirvane)'
  if [ $lumeth = yes ]; then
    echo 'find_package(lumeth REQUIRED)'
    echo 'add_executable(lumeth_consumer lumeth_main.cpp)'
    echo 'target_link_libraries(lumeth_consumer PRIVATE lumeth::lumeth)'
  fi
} > "$work/consumer/CMakeLists.txt"
flags=()
[ ${#sanitize[@]} -gt 0 ] && flags=(-DCMAKE_CXX_FLAGS="${sanitize[*]}" -DCMAKE_EXE_LINKER_FLAGS="${sanitize[*]}")
cmake -S "$work/consumer" -B "$work/consumer/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "${flags[@]}" \
  > "$work/configure.log" || fail "find_package consumer: configure failed: $(cat "$work/configure.log")"
cmake --build "$work/consumer/build" > "$work/build.log" || fail "find_package consumer: $(cat "$work/build.log")"
# The Python module, when it was built, imports from the prefix and finds the library through its RUNPATH.
site=$(ls -d "$prefix"/lib/python3*/site-packages 2> /dev/null | head -1)
if [ -n "$site" ] && [ -f "$site/tirvane/__init__.py" ]; then
  preload=""
  if [ ${#sanitize[@]} -gt 0 ]; then
    preload="$(c++ -print-file-name=libasan.so):$(c++ -print-file-name=libubsan.so)"
  fi
  out=$(cd "$work" && env -u LD_LIBRARY_PATH PYTHONPATH="$site" LD_PRELOAD="$preload" python3 -c '
import tirvane
with tirvane.connect("py.db", create=True) as c:
    c.execute("CREATE TABLE T (N int)")
    c.execute("INSERT INTO T VALUES (?)", (41,))
    print(c.execute("SELECT N + 1 FROM T").fetchone()[0])
') || fail "the installed Python module does not run: $out"
  [ "$out" = "42" ] || fail "the installed Python module gave: $out"
fi

export LD_LIBRARY_PATH="$libdir"
expected="Double Twice ok syntax-error 42"
out=$("$work/consumer/build/tirvane_consumer" "$work/fp.db")
[ "$out" = "$expected" ] || fail "find_package consumer of tirvane: $out"
if [ $lumeth = yes ]; then
  [ "$("$work/consumer/build/lumeth_consumer")" = "2" ] || fail "find_package consumer of lumeth"
fi

# pkg-config
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion tirvane)" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] \
  || fail "tirvane.pc gives the wrong version"
# shellcheck disable=SC2046
c++ -std=c++20 "${sanitize[@]}" -o "$work/pc_tirvane" "$work/consumer/tirvane_main.cpp" $(pkg-config --cflags --libs tirvane) \
  || fail "pkg-config consumer of tirvane does not build"
out=$("$work/pc_tirvane" "$work/pc.db")
[ "$out" = "$expected" ] || fail "pkg-config consumer of tirvane: $out"
if [ $lumeth = yes ]; then
  # shellcheck disable=SC2046
  c++ -std=c++20 -fPIC "${sanitize[@]}" -o "$work/pc_lumeth" "$work/consumer/lumeth_main.cpp" \
    $(pkg-config --cflags --libs lumeth) || fail "pkg-config consumer of lumeth does not build"
  [ "$("$work/pc_lumeth")" = "2" ] || fail "pkg-config consumer of lumeth"
fi
echo "installed package builds and runs (navigation bar: $lumeth)"
