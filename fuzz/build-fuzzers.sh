#!/usr/bin/env bash
# Builds the libFuzzer binaries build-fuzz/fuzz_image, build-fuzz/fuzz_table,
# build-fuzz/fuzz_forms and build-fuzz/fuzz_drive with clang, the core and the drive layer
# instrumented for coverage and under the address and undefined-behaviour
# sanitizers. See fuzz/README.md for running them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build-fuzz
cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -I"$top"
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
mkdir -p "$out/obj"

pids=()
objects=()
drive_objects=()
for src in "$top"/xdfs/*.cpp; do
  obj=$out/obj/$(basename "${src%.cpp}").o
  objects+=("$obj")
  "$cxx" "${flags[@]}" -c "$src" -o "$obj" &
  pids+=($!)
done
for src in "$top"/drive/*.cpp; do
  obj=$out/obj/drive-$(basename "${src%.cpp}").o
  drive_objects+=("$obj")
  "$cxx" "${flags[@]}" -c "$src" -o "$obj" &
  pids+=($!)
done
for target in image table forms drive; do
  src=$top/fuzz/Fuzz${target^}.cpp
  "$cxx" "${flags[@]}" -c "$src" -o "$out/obj/fuzz_$target.o" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

for target in image table forms drive; do
  extra=()
  [ "$target" = drive ] && extra=("${drive_objects[@]}")
  "$cxx" "${flags[@]}" "$out/obj/fuzz_$target.o" "${objects[@]}" "${extra[@]}" -llz4 -lz -lcrypto -o "$out/fuzz_$target"
  echo "$out/fuzz_$target"
done
