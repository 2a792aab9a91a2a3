#!/usr/bin/env bash
# Builds the libFuzzer binaries build-fuzz/fuzz_<target> with clang, the
# core, the image writer, the mount's tree and the drive layer instrumented
# for coverage and under the address and undefined-behaviour sanitizers.
# Needs Debian's clang (14) and its libFuzzer runtime:
#   sudo apt-get install --no-install-recommends clang libclang-rt-14-dev
# See fuzz/README.md for running them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build-fuzz
cxx=${CXX_FUZZ:-clang++}
if ! command -v "$cxx" >/dev/null; then
  echo "$cxx not found; install clang and libclang-rt-14-dev (or set CXX_FUZZ)" >&2
  exit 1
fi
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -I"$top"
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
mkdir -p "$out/obj"

# Objects by group: the core for every target, the rest for some. At most
# FUZZ_JOBS (6) compilers at once: the machine is shared.
core=()
drive=()
after=()  # the writer, the view, the mount's tree and the shared rewrite check
pairs=()
for src in "$top"/xdfs/*.cpp; do
  core+=("$out/obj/$(basename "${src%.cpp}").o")
  pairs+=("$src" "${core[-1]}")
done
for src in "$top"/drive/*.cpp; do
  drive+=("$out/obj/drive-$(basename "${src%.cpp}").o")
  pairs+=("$src" "${drive[-1]}")
done
for src in "$top"/builder/*.cpp "$top"/mount/MountTree.cpp "$top"/fuzz/RewriteCheck.cpp; do
  after+=("$out/obj/$(basename "$(dirname "$src")")-$(basename "${src%.cpp}").o")
  pairs+=("$src" "${after[-1]}")
done
targets=(image table forms drive isoview rewrite mount dump)
declare -A sources=([image]=FuzzImage [table]=FuzzTable [forms]=FuzzForms [drive]=FuzzDrive [isoview]=FuzzIsoView
                    [rewrite]=FuzzRewrite [mount]=FuzzMount [dump]=FuzzDump)
for target in "${targets[@]}"; do
  pairs+=("$top/fuzz/${sources[$target]}.cpp" "$out/obj/fuzz_$target.o")
done
printf '%s\0' "${pairs[@]}" |
  xargs -0 -n 2 -P "${FUZZ_JOBS:-6}" \
    bash -c 'exec "${@:1:$#-2}" -c "${@: -2:1}" -o "${@: -1}"' bash "$cxx" "${flags[@]}"
for target in "${targets[@]}"; do
  extra=()
  case $target in
    drive) extra=("${drive[@]}") ;;
    image | table | forms) ;;
    *) extra=("${after[@]}") ;;
  esac
  "$cxx" "${flags[@]}" "$out/obj/fuzz_$target.o" "${extra[@]}" "${core[@]}" -lz -ldl -o "$out/fuzz_$target"
  echo "$out/fuzz_$target"
done
