#!/usr/bin/env bash
# The main job: builds everything, then runs the programmer against the simulated device.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/build.sh
if [ -x scripts/demo.sh ]; then
    exec bash scripts/demo.sh
fi
echo "Built everything under build/default. The programmer's demonstration is not there yet."
