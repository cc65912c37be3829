#!/usr/bin/env bash
# Installs the built tree into a scratch prefix and builds a small program
# against the exported packages, as a user of the libraries would.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
for f in include/tirvane/cDataAccess.h include/lumeth/Navrix_Control.h; do
  [ -f "$work/prefix/$f" ] || { echo "missing $f"; exit 1; }
done
ls "$work"/prefix/lib*/libtirvane.so.* "$work"/prefix/lib*/liblumeth.so.* > /dev/null

mkdir -p "$work/consumer"
cat > "$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(tirvane REQUIRED)
find_package(lumeth REQUIRED)
add_executable(consumer main.cpp)
target_link_libraries(consumer PRIVATE tirvane::tirvane lumeth::lumeth)
CMAKE
cat > "$work/consumer/main.cpp" <<'CPP'
#include <tirvane/cDataAccess.h>
#include <lumeth/Navrix_Control.h>
#include <QApplication>
#include <iostream>
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumeth::Navrix_Control bar;
  bar.setMenusMax(2);
  tirvane::cDataAccess db;
  std::cout << bar.MenusMax() << ' ' << db.RunningMode() << '\n';
  return 0;
}
CPP
flags=()
if grep -q 'TL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  flags=(-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined)
fi
cmake -S "$work/consumer" -B "$work/consumer/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" "${flags[@]}" > "$work/configure.log"
cmake --build "$work/consumer/build" > "$work/build.log"
out=$(QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 LD_LIBRARY_PATH="$(dirname "$(ls -d "$work"/prefix/lib*/libtirvane.so | head -1)")" "$work/consumer/build/consumer")
[ "$out" = "2 0" ] || { echo "unexpected output: $out"; exit 1; }
echo "installed package builds and runs"
