#!/usr/bin/env bash
# Does tools/bootstrap.sh install every Debian package the build and the tests used?
# Usage: tools/check-packages.sh SOURCE_DIR BUILD_DIR...
#
# A package installed by hand on the machine that builds hides a missing entry in
# tools/bootstrap.sh until a fresh machine fails. This collects what the builds
# really read or ran:
#   - every header each object was compiled from (Ninja's dependency logs),
#   - the compilers, CMake, Ninja and every program or library CMake found (CMakeCache),
#   - the static libraries of the firmware's links (its link maps),
#   - the shared libraries of the host programs (ldd),
#   - the programs CTest runs,
# finds each file's package with dpkg, and fails naming every package that is neither
# in the lists of tools/bootstrap.sh, nor pulled in by one of them, nor part of every
# Debian system (Essential or Priority required).
# Exit 0 when complete, 1 with the missing packages, 77 where this is not a Debian system.
set -uo pipefail

source_dir=$1; shift
command -v dpkg-query >/dev/null || { echo "check-packages: no dpkg here; skipped"; exit 77; }

# Everything the builds used, as absolute paths (one per line, unresolved).
used_files() {
  local dir
  for dir in "$@"; do
    [ -f "$dir/build.ninja" ] || continue
    ninja -C "$dir" -t deps 2>/dev/null | awk '/^    \//{print $1}'
    # CMake records every binary tool it probes for; the Ninja builds run the
    # compilers, the archiver and ranlib, never these.
    grep -vE '^CMAKE_(ADDR2LINE|DLLTOOL|LINKER|NM|OBJDUMP|READELF|STRIP|MT|TAPI):' "$dir/CMakeCache.txt" 2>/dev/null |
      sed -n 's/^[A-Za-z0-9_.-]*:\(FILEPATH\|INTERNAL\|STRING\)=\(\/[^;]*\)$/\2/p'
    find "$dir" -name '*.map' -type f -exec grep -ohE '/usr/[^ ()]+\.(a|o)' {} + 2>/dev/null
    find "$dir" -type f -perm -u+x ! -name '*.so' ! -name '*.elf' -exec sh -c \
      'ldd "$1" 2>/dev/null' _ {} \; 2>/dev/null | awk '/=> \//{print $3}'
    ctest --test-dir "$dir" --show-only=json-v1 2>/dev/null | grep -oE '"/usr/[^"]+"' | tr -d '"'
  done
}

# The package of each existing file, asked under its own path, its resolved path and
# both without /usr (Debian 12 merges /lib into /usr/lib but registers either).
# Files no package owns are left out: they are the project's own, or generated.
owners() {
  local file real
  while read -r file; do
    [ -f "$file" ] || continue
    real=$(readlink -f "$file")
    printf '%s\n' "$file" "$real" "${file#/usr}" "${real#/usr}"
  done | sort -u | xargs -r dpkg-query -S 2>/dev/null | grep -v '^diversion' |
    sed 's/: \/.*//' | tr ',' '\n' | sed 's/^ *//; s/:.*//' | sort -u
}

# Every package the named ones pull in, from the installed packages' Depends and
# Pre-Depends (alternatives and virtual packages resolved to what is installed).
closure() {
  dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Provides}\t${Pre-Depends}, ${Depends}\n' |
    awk -F'\t' -v roots="$*" '
      $1 !~ /^ii/ { next }
      { pkg = $2; installed[pkg] = 1; deps[pkg] = $4
        n = split($3, prov, /, */)
        for (i = 1; i <= n; i++) { p = prov[i]; sub(/ .*/, "", p); if (p != "") provider[p] = provider[p] " " pkg } }
      END {
        n = split(roots, queue, " "); head = 1
        for (i = 1; i <= n; i++) seen[queue[i]] = 1
        while (head <= n) {
          pkg = queue[head++]
          if (!(pkg in installed)) continue
          m = split(deps[pkg], alts, /, */)
          for (i = 1; i <= m; i++) {
            k = split(alts[i], choice, / *\| */)
            for (j = 1; j <= k; j++) {
              name = choice[j]; sub(/[ (:].*/, "", name); if (name == "") continue
              cands = (name in installed) ? name : provider[name]
              c = split(cands, each, " ")
              for (e = 1; e <= c; e++) if (!(each[e] in seen)) { seen[each[e]] = 1; queue[++n] = each[e] }
            }
          }
        }
        for (p in seen) print p
      }' | sort -u
}

# Packages every Debian system has.
base_system() {
  dpkg-query -W -f='${Package}\t${Essential}\t${Priority}\n' | awk -F'\t' '$2 == "yes" || $3 == "required" {print $1}'
}

named=$(bash "$source_dir/tools/bootstrap.sh" --list build test bench)
used=$(used_files "$@" | sort -u | owners)
[ -n "$used" ] || { echo "check-packages: nothing built yet in $*"; exit 1; }
covered=$( { closure $named; base_system; } | sort -u)
missing=$(comm -23 <(printf '%s\n' $used) <(printf '%s\n' $covered))
if [ -n "$missing" ]; then
  echo "check-packages: the build used files of these Debian packages, which tools/bootstrap.sh does not install:"
  printf '  %s\n' $missing
  echo "check-packages: name them in tools/bootstrap.sh (or a package that depends on them)"
  exit 1
fi
echo "check-packages: ok, the $(wc -w <<<"$used") Debian packages behind the build are all installed by tools/bootstrap.sh"
