#!/bin/bash
# Installs the Debian 12 packages a step needs, only those that are missing:
#   ./setup.sh tool      building the tool (g++, CMake, Ninja)
#   ./setup.sh tests     building and running every test
#   ./setup.sh package   building the Debian package and checking it with lintian
# As root it runs apt-get itself, otherwise through sudo.  When everything is
# installed it does nothing (no network); otherwise it runs apt-get update
# first, since a fresh machine has no package lists.
set -euo pipefail

tool=(g++ cmake ninja-build nlohmann-json3-dev)
tests=("${tool[@]}" libgtest-dev clang-format python3-numpy python3-matplotlib python3-scipy
       python3-pandas python3-h5py)
package=("${tool[@]}" dpkg-dev file lintian)

case "${1:-}" in
    tool) wanted=("${tool[@]}") ;;
    tests) wanted=("${tests[@]}") ;;
    package) wanted=("${package[@]}") ;;
    *)
        echo "usage: $0 tool|tests|package" >&2
        exit 2
        ;;
esac

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
    echo "$0: not a Debian system; install the equivalents of: ${wanted[*]}" >&2
    exit 1
fi

missing=()
for p in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "$0: missing ${missing[*]}; run this as root or install sudo" >&2
    exit 1
fi
echo "$0: installing ${missing[*]}" >&2
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -q -y --no-install-recommends "${missing[@]}"
