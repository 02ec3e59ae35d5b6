#!/usr/bin/env bash
# The Debian package: CPack writes build/korva_<version>_<arch>.deb, lintian finds no error in
# it, and the korva unpacked from it (dpkg-deb -x into a scratch root) plays the whole show from
# an empty directory with the same frames as the build tree's.
# Usage: debian_package.sh BUILD_DIR VERSION
set -u
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/same_show.sh"

cmake --build "$build" --target package >"$work/log" 2>&1 || { cat "$work/log"; fail "package"; exit 1; }
deb=$build/korva_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { fail "no $deb"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libsdl2 libpng libxxhash; do
    [[ $depends == *$library* ]] || fail "Depends lacks $library: $depends"
done
lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || { fail "lintian"; cat "$work/lintian"; }
dpkg-deb -x "$deb" "$work/root"
same_show "$work/root/usr/bin/korva" "$build"
finish
