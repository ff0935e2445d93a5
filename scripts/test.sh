#!/usr/bin/env bash
# Runs every test: installs what is missing, checks formatting, builds with warnings as errors,
# checks that scripts/packages.txt names every package the build used, runs all tests, runs all
# tests again under ASan/UBSan (the programs' tests too), and runs each fuzz target briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

echo "== formatting"
bash scripts/format.sh --check

echo "== build (warnings as errors)"
cmake --preset ci >/dev/null
cmake --build --preset ci

echo "== packages: every system file the build read comes from scripts/packages.txt"
bash scripts/check-packages.sh build/ci

echo "== tests"
ctest --preset ci

echo "== all tests under AddressSanitizer and UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan

echo "== fuzz targets"
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
echo "== packages of the sanitizer and fuzz builds"
bash scripts/check-packages.sh build/asan build/fuzz
