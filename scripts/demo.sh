#!/usr/bin/env bash
# The demonstration: starts the simulated bootloader device on a pseudo-terminal and lets
# Varnostelica erase, program and verify it from the command line with a sample firmware and
# EEPROM image, then compares the device's memories with the files. The part description files
# of the demonstration device come from tests/data/demo (AVR_TOOLS_PATH points there); settings
# and the device table go to a temporary folder. Without a desktop the program runs under the
# offscreen platform. Expects a build under build/default (scripts/build.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/default"
demo="$root/tests/data/demo"
app="$build/app/Varnostelica"
sim="$build/tools/bootsim"
for program in "$app" "$sim"; do
    [ -x "$program" ] || { echo "demo: $program is missing; run scripts/build.sh first" >&2; exit 1; }
done

work=$(mktemp -d) # mode 0700
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run"
export AVR_TOOLS_PATH="$demo"
export QT_LOGGING_RULES="varnos.protocol.info=true"
mkdir -p "$XDG_CONFIG_HOME/Varnostelica"
# A runtime folder of its own, which only the user may enter (the single-instance socket).
mkdir -m 0700 "$XDG_RUNTIME_DIR"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
fi
# The bootloader's sign-on text is kept in the settings, so nothing asks for it.
printf '[System]\r\nSign=BOOT\r\nBaudrate=115200\r\n' > "$XDG_CONFIG_HOME/Varnostelica/Varnostelica.ini"

echo "== starting the simulated device (ATmega8, bootloader version 2)"
"$sim" --device mega8 --dump-flash "$work/device-flash.hex" --dump-eeprom "$work/device-eeprom.hex" \
    > "$work/pty" 2> "$work/bootsim.log" &
sim_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/pty" ] && break
    sleep 0.05
done
port=$(head -n 1 "$work/pty")
[ -n "$port" ] || { echo "demo: the simulated device printed no terminal" >&2; exit 1; }
echo "   device on $port"

echo "== Varnostelica -P$port -F.../blink.hex -E.../settings.eep -Aepvc"
echo "   (erase, program, verify, close; the protocol follows)"
set +e
timeout 60 "$app" "-P$port" "-F$demo/blink.hex" "-E$demo/settings.eep" -Aepvc 2>&1 |
    sed -n 's/^varnos\.protocol: /   /p'
status=${PIPESTATUS[0]}
set -e
echo "   Varnostelica ended with exit status $status"

kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=""

echo "== comparing the device's memories with the files"
compare() { # file dump name
    objcopy -I ihex -O binary "$1" "$work/file.bin"
    objcopy -I ihex -O binary "$2" "$work/dump.bin"
    local size
    size=$(stat -c %s "$work/file.bin")
    if cmp -s -n "$size" "$work/file.bin" "$work/dump.bin"; then
        echo "   $3: the device holds all $size bytes of $(basename "$1")"
        return 0
    fi
    echo "   $3: the device differs from $(basename "$1")"
    return 1
}
ok=0
compare "$demo/blink.hex" "$work/device-flash.hex" FLASH || ok=1
compare "$demo/settings.eep" "$work/device-eeprom.hex" EEPROM || ok=1
if [ "$status" -ne 0 ] || [ "$ok" -ne 0 ]; then
    echo "== the demonstration FAILED"
    exit 1
fi
echo "== done: the device was programmed and verified"
