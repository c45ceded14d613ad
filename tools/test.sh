#!/usr/bin/env bash
# Installs what is needed, builds everything (warnings are errors here) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
# A real PulseAudio server for the sound test that plays to the end; only here, because on a
# desktop the package would take the place of PipeWire's own sound service.
if ! command -v pulseaudio >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends pulseaudio </dev/null >/dev/null
fi

# Every tracked C++ file is formatted as .clang-format says; checked first, as it takes seconds.
git ls-files -z -- '*.h' '*.cpp' | xargs -0 clang-format --dry-run --Werror

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVIK_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure --no-tests=error -j "$(nproc)"

# The same suite once more under AddressSanitizer and UndefinedBehaviorSanitizer. Leak
# detection stays off here: its stop-the-world tracer crashes now and then at the exit of
# processes whose embedded Firebird engine still has threads running (a developer runs it
# with the build below and ASAN_OPTIONS=detect_leaks=1).
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVIK_SANITIZE=ON -DSORVIK_WERROR=ON >/dev/null
cmake --build build-sanitize
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j "$(nproc)"
