#!/usr/bin/env bash
# The installation as a user gets it: cmake --install into a scratch prefix, then the installed
# korva plays the whole show from an empty directory with the same frames as the build tree's;
# its desktop entry validates, every man page formats without a warning, the bash completion
# completes, every icon size is a PNG of that size.
# Usage: installed_program.sh BUILD_DIR
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/same_show.sh"

cmake --install "$build" --prefix "$work/prefix" >"$work/log" 2>&1 || { cat "$work/log"; fail "cmake --install"; exit 1; }
prefix=$work/prefix
for program in korva korva-archive korva-module korva-data; do
    [ -x "$prefix/bin/$program" ] || fail "no $program in bin/"
    page=$prefix/share/man/man1/$program.1.gz
    if [ ! -f "$page" ]; then
        fail "no man page for $program"
    else
        warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man -l $page: $warnings"
        MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "$page has no NAME section"
    fi
    [ -f "$prefix/share/bash-completion/completions/$program" ] || fail "no completion for $program"
done
# The completion offers the options korva --help lists, and the values of --gus-port.
complete_korva() {  # WORDS...: the completions of the last word
    PATH=$prefix/bin:$PATH bash -c 'source /usr/share/bash-completion/bash_completion
        source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}; _korva korva "${@: -1}" "${@: -2:1}"; echo "${COMPREPLY[*]}"' \
        _ "$prefix/share/bash-completion/completions/korva" "$@"
}
[ "$(complete_korva korva --he)" = "--headless --help" ] || fail "completing --he: $(complete_korva korva --he)"
[ "$(complete_korva korva --gus-port "")" = "220 240 none" ] || fail "completing --gus-port"
desktop-file-validate "$prefix/share/applications/korva.desktop" || fail "desktop-file-validate"
for size in 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/korva.png
    [ "$(file -b "$icon" 2>/dev/null | cut -d, -f1-2)" = "PNG image data, $size x $size" ] \
        || fail "icon $icon: $(file -b "$icon" 2>&1)"
done
grep -q "MIT License" "$prefix/share/doc/korva/copyright" || fail "no licence in share/doc/korva"

same_show "$prefix/bin/korva" "$build"
finish
