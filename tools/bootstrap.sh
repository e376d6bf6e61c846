#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Usage: tools/bootstrap.sh [build|test|bench]...   (default: build)
#        tools/bootstrap.sh --list [build|test|bench]...   prints the groups' packages
# Made for Debian 12 (bookworm); the package names are Debian's.
set -euo pipefail

# The live page: civetweb serves it, nlohmann's JSON speaks to it, and npm
# (nodejs) installs its packages from the committed lock file. xbyak turns
# translated blocks into x86-64 code.
build_pkgs=(cmake ninja-build g++ make gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib
            pkgconf libelf-dev libcli11-dev libpng-dev libcivetweb-dev nlohmann-json3-dev nodejs
            libxbyak-dev)
# clang and its runtime libraries build the fuzz targets (libFuzzer, ASan, UBSan);
# llvm gives clang's build its archiver and the sanitizers their symbolizer.
# chromium runs the live page's browser tests, headless.
test_pkgs=(libgtest-dev libgmock-dev libunicorn-dev gdb-multiarch socat picocom clang libclang-rt-14-dev llvm chromium)
bench_pkgs=(libbenchmark-dev qemu-system-arm)

list_only=0
if [ "${1:-}" = --list ]; then
  list_only=1
  shift
fi

wanted=()
for group in "${@:-build}"; do
  case "$group" in
    build) wanted+=("${build_pkgs[@]}") ;;
    test)  wanted+=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
    bench) wanted+=("${build_pkgs[@]}" "${bench_pkgs[@]}") ;;
    *) echo "bootstrap: unknown group '$group'" >&2; exit 2 ;;
  esac
done

# Debian's own nodejs comes without npm, which is a package of its own; a
# nodejs that ships npm (as NodeSource's does) conflicts with that package.
# Listed too where Debian's npm is what provides the command, so that the
# package check counts it as installed here.
if printf '%s\n' "${wanted[@]}" | grep -qx nodejs; then
  if ! command -v npm >/dev/null || dpkg-query -W -f='${Status}' npm 2>/dev/null | grep -q "ok installed"; then
    wanted+=(npm)
  fi
fi

if [ "$list_only" = 1 ]; then
  printf '%s\n' "${wanted[@]}" | sort -u
  exit 0
fi

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "bootstrap: not a Debian system; install what README.md lists by hand" >&2
  exit 0
fi

missing=()
for pkg in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "bootstrap: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "bootstrap: run as root or install sudo to install them" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
