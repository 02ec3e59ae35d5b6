# Shared by the installation and package tests: the whole show of a korva started from an empty
# directory against the build tree's frames. Sourced; the caller sets work= first.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish() { [ $failures -eq 0 ] && echo "all checks passed"; [ $failures -eq 0 ]; }

same_show() {  # KORVA BUILD_DIR
    mkdir -p "$work/empty"
    (cd "$2/data" && printf '2\n' | "$2/host/korva" --headless --frame-hashes "$work/built" >/dev/null 2>&1)
    (cd "$work/empty" && printf '2\n' | "$1" --headless --frame-hashes "$work/other" >"$work/out" 2>"$work/err")
    local status=$?
    [ $status -eq 0 ] || { fail "$1 ended with status $status"; cat "$work/err"; }
    [ -s "$work/built" ] || fail "the build tree's korva showed no frames"
    cmp -s "$work/built" "$work/other" || fail "$1 shows other frames than the build tree's"
    [ -z "$(ls -A "$work/empty")" ] || fail "$1 wrote into the directory it was started in"
    echo "$1: $(wc -l < "$work/other") frames"
}
