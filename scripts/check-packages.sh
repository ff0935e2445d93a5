#!/usr/bin/env bash
# Proves that scripts/packages.txt is complete for a build: every file from the system that the
# build read (the CMake files that configuring loaded, find_package's package configuration files
# among them; the compiler, the build tool and pkg-config; the libraries it links; and the system
# headers the compilers read, from the build's dependency files) is mapped to its Debian package,
# and each such package must be listed or pulled in by the Depends of a listed package
# (Recommends are not installed). Essential packages are on every Debian system and count as
# present.
#
#     bash scripts/check-packages.sh [--packages FILE] BUILD_DIR...
#
# Needs a Ninja build that has been built (the headers come from `ninja -t deps`).
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd -P)
list="$root/scripts/packages.txt"
if [ "${1:-}" = "--packages" ]; then
    list=$2
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [--packages FILE] BUILD_DIR..." >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Programs the scripts run that no build records.
for program in clang-format objcopy; do
    command -v "$program" >> "$work/read" || echo "$program" >> "$work/missing-programs"
done
if [ -s "$work/missing-programs" ]; then
    echo "check-packages: programs not installed: $(tr '\n' ' ' < "$work/missing-programs")" >&2
    exit 1
fi

for build in "$@"; do
    build=$(cd "$build" && pwd -P)
    [ -f "$build/build.ninja" ] || { echo "check-packages: $build is no Ninja build" >&2; exit 2; }
    # What CMake read while configuring: the inputs of the rule that re-runs it ("$ " is a
    # blank inside a path, "$" at a line end continues the line).
    sed -e ':a' -e '/\$$/{N;s/\$\n//;ba' -e '}' "$build/build.ninja" |
        awk '/^build build\.ninja: RERUN_CMAKE/ { sub(/^[^|]*\|/, ""); print }' |
        sed 's/\$ /\x01/g' | tr ' ' '\n' | tr '\001' ' ' >> "$work/read"
    # The tools the build cannot do without, and the libraries it links by their full names.
    # (Archivers and linkers that CMake picks only when they happen to be there, such as
    # llvm-ar beside clang, fall back to binutils and do not count.)
    sed -n -E 's/^(CMAKE_CXX_COMPILER|CMAKE_MAKE_PROGRAM|PKG_CONFIG_EXECUTABLE):FILEPATH=(\/.*)$/\2/p' \
        "$build/CMakeCache.txt" >> "$work/read"
    grep -h '^  LINK_LIBRARIES = ' "$build/build.ninja" | tr ' ' '\n' | grep '^/' >> "$work/read" || true
    # The headers every compilation read.
    ninja -C "$build" -t deps | awk '/^    /{ print $1 }' >> "$work/read"
    echo "$build" >> "$work/builds"
done

# System files only, each once, without "..": the project's own sources and builds are skipped.
grep '^/' "$work/read" | sort -u | xargs -d '\n' realpath -s -m -- | sort -u |
    grep -v -F -f <(printf '%s/\n' "$root" $(cat "$work/builds")) |
    while IFS= read -r file; do [ -f "$file" ] && printf '%s\n' "$file"; done > "$work/files" || true

# The names under which dpkg may know each file: as read, with links resolved, and without the
# /usr in front (files of packages from before the merged /usr).
xargs -d '\n' realpath -e -- < "$work/files" | paste "$work/files" - |
    awk -F '\t' '{ for (k = 1; k <= 2; k++) { print $1 "\t" $k
                    if ($k ~ /^\/usr\/(s?bin|lib|lib64)\//) print $1 "\t" substr($k, 5) } }' |
    sort -u > "$work/names"

# One dpkg call for every name; names that no package holds only go to its error output.
mapfile -t names < <(cut -f2 "$work/names" | sort -u)
dpkg -S "${names[@]}" 2>/dev/null > "$work/owners" || true
grep -v '^diversion by ' "$work/owners" |
    awk '{ i = index($0, ": /"); pkgs = substr($0, 1, i - 1); path = substr($0, i + 2)
           n = split(pkgs, p, ", "); for (k = 1; k <= n; k++) { sub(/:.*/, "", p[k]); print path "\t" p[k] } }' |
    sort -u > "$work/owner-of-name"

# Listed packages and everything their Depends and Pre-Depends pull in, plus the essential ones.
mapfile -t listed < <(grep -v '^\s*#' "$list" | sed 's/\s.*//' | grep -v '^$')
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${listed[@]}" |
    awk '/^[^ ]/ { name = $1; gsub(/[<>]/, "", name); sub(/:.*/, "", name); print name }' > "$work/present"
dpkg-query -W -f '${Package} ${Essential}\n' | awk '$2 == "yes" { print $1 }' >> "$work/present"
sort -u -o "$work/present" "$work/present"

# Each file with the packages that hold it; the file is covered when one of them is present.
join -t $'\t' -1 2 -2 1 -o 1.1,2.2 <(sort -t $'\t' -k2,2 "$work/names") "$work/owner-of-name" |
    sort -u > "$work/file-owner"
awk -F '\t' 'NR == FNR { present[$1] = 1; next }
             { owners[$1] = owners[$1] " " $2; if ($2 in present) covered[$1] = 1 }
             END { for (f in owners) if (!(f in covered)) print f "\t" substr(owners[f], 2) }' \
    "$work/present" "$work/file-owner" | sort > "$work/uncovered"
cut -f1 "$work/file-owner" | sort -u | comm -23 "$work/files" - > "$work/unowned"

status=0
if [ -s "$work/uncovered" ]; then
    # One line per package, naming a package configuration file of it where there is one.
    awk -F '\t' '{ split($2, p, " "); pkg = p[1]
                   config = ($1 ~ /Config\.cmake$/)
                   if (!(pkg in file) || (config && !(pkg in isconfig))) {
                       file[pkg] = $1; if (config) isconfig[pkg] = 1 } }
                 END { for (pkg in file) print "missing from scripts/packages.txt: " pkg " (" file[pkg] ")" }' \
        "$work/uncovered" | sort >&2
    status=1
fi
if [ -s "$work/unowned" ]; then
    sed 's/^/from no Debian package: /' "$work/unowned" >&2
    status=1
fi
if [ "$status" -eq 0 ]; then
    echo "   all $(wc -l < "$work/files") system files the build read come from the listed packages"
fi
exit "$status"
