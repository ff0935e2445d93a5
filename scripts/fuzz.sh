#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for the given number of seconds (default 20).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
shopt -s nullglob
for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    echo "-- $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        "$corpus" "${seeds[@]}" 2>"build/fuzz/$name.log" || {
        tail -n 40 "build/fuzz/$name.log"
        exit 1
    }
    grep -E '^#[0-9]+.*DONE' "build/fuzz/$name.log" || tail -n 2 "build/fuzz/$name.log"
done
