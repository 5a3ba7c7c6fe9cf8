#!/usr/bin/env bash
# Pressora's one set-up and build script. On a fresh Debian 12 machine it installs what is
# missing (apt-get, as root), configures with CMake + Ninja and builds.
#
#   ./build.sh run     build (Release) and run the main job on the embedded default (results in
#                      build/output); with arguments: run quellmar with them
#   ./build.sh test    build the test configuration (ASan + UBSan) and pass every test, then the
#                      tests labelled tsan under ThreadSanitizer (build/tsan)
#   ./build.sh bench   build (Release) and run the benchmarks
#   ./build.sh fuzz [SECONDS]   build the libFuzzer targets with clang and run each one
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 4)}"

packages=(
  g++ cmake ninja-build ccache lld clang libclang-rt-14-dev pkg-config binutils
  libboost-dev libboost-system-dev libcairo2-dev libqpdf-dev librsvg2-dev libsqlite3-dev fonts-dejavu-core
  googletest libgtest-dev libgmock-dev libbenchmark-dev poppler-utils
  libsdl2-dev libx11-dev xvfb xdotool x11-apps imagemagick xclip
)

ensure_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "build.sh: installing ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then sudo="sudo"; else
      echo "build.sh: missing packages (${missing[*]}) and not root; install them with apt-get" >&2
      exit 1
    fi
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure <dir> <cmake args...>
configure() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "$@"
  else
    cmake "$dir" "$@" >/dev/null
  fi
}

build_test() {
  configure build/test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DPRESSORA_SANITIZE=ON -DPRESSORA_TESTS=ON
  cmake --build build/test -j "$jobs"
}

build_release() {
  configure build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DPRESSORA_TESTS=OFF -DPRESSORA_BENCH="${1:-OFF}"
  cmake --build build/release -j "$jobs"
}

# The programs labelled tsan, built with ThreadSanitizer (only they are configured there).
build_tsan() {
  configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DPRESSORA_TSAN=ON -DPRESSORA_TESTS=ON
  cmake --build build/tsan -j "$jobs"
}

build_fuzz() {
  configure build/fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPRESSORA_FUZZ=ON -DPRESSORA_TESTS=OFF
  cmake --build build/fuzz -j "$jobs"
}

cmd="${1:-run}"
[ $# -gt 0 ] && shift
case "$cmd" in
  run)
    ensure_packages
    build_release OFF
    # Without arguments: the main job on the embedded default, its results in build/output.
    [ $# -eq 0 ] && set -- --output build/output
    exec build/release/bin/quellmar "$@"
    ;;
  test)
    ensure_packages
    build_test
    # Sanitizer settings for every test process.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 300 --no-tests=error
    # What runs on threads of its own over a record being sampled, under ThreadSanitizer.
    build_tsan
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
      ctest --test-dir build/tsan -L '^tsan$' -j "$jobs" --output-on-failure --timeout 900 --no-tests=error
    # The fuzz targets must keep building with clang; their corpora ran above as tests.
    build_fuzz
    ;;
  bench)
    ensure_packages
    build_release ON
    shopt -s nullglob
    for b in build/release/bin/bench_*; do "$b" "$@"; done
    ;;
  fuzz)
    ensure_packages
    build_fuzz
    seconds="${1:-60}"
    shopt -s nullglob
    for f in build/fuzz/bin/fuzz_*; do
      name="${f##*/fuzz_}"
      mkdir -p "build/fuzz/corpus/$name"
      echo "== $name ($seconds s)"
      "$f" -max_total_time="$seconds" "build/fuzz/corpus/$name" "fuzz/corpus/$name"
    done
    ;;
  *)
    echo "usage: ./build.sh run|test|bench|fuzz [args]" >&2
    exit 2
    ;;
esac
