# Shared by ./run and ./test: installs what is missing, then configures and builds into build/.
# Sourced, not run: the caller sets KORVA_ROOT first.

korva_missing_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    echo "${missing[@]}"
}

# Installs the missing Debian packages with apt-get (with sudo when not root). Without apt-get,
# or with KORVA_NO_INSTALL=1, installs nothing: says which packages are needed and goes on, so
# that the build itself reports what it cannot find.
korva_install() {
    if [ "${KORVA_NO_INSTALL:-0}" = 1 ] || ! command -v apt-get >/dev/null \
        || ! command -v dpkg-query >/dev/null; then
        local missing="$*"
        command -v dpkg-query >/dev/null && missing=$(korva_missing_packages "$@")
        [ -z "$missing" ] && return 0
        echo "Not installing anything. KORVA needs these Debian packages (or your system's" >&2
        echo "equivalents, listed in README.md under Building):" >&2
        echo "    $missing" >&2
        return 0
    fi
    local missing
    missing=$(korva_missing_packages "$@")
    [ -z "$missing" ] && return 0
    local cmd=(apt-get install -y --no-install-recommends $missing)
    if [ "$(id -u)" = 0 ]; then
        echo "Installing: $missing"
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive "${cmd[@]}" || return 1
    elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        echo "Installing with sudo: $missing"
        sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive "${cmd[@]}" || return 1
    else
        echo "Some packages are missing. Install them with:" >&2
        echo "    sudo apt-get install $missing" >&2
        return 1
    fi
}

# Packages that building and playing the show needs.
KORVA_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config libsdl2-dev libpng-dev zlib1g-dev
    libfreetype-dev libxxhash-dev fonts-dejavu-core fonts-dejavu-extra console-setup-linux)

# Packages that the tests need beside those.
KORVA_TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev ffmpeg
    openmpt123 xmp xvfb x11-utils xdotool imagemagick sox help2man man-db desktop-file-utils
    lintian dpkg-dev bash-completion pulseaudio pulseaudio-utils python3-numpy)

# Packages that building and serving the web page need, and those its browser test needs
# beside them (node and npm come with Debian's nodejs and npm where no node is installed yet).
KORVA_WEB_PACKAGES=(emscripten python3)
KORVA_BROWSER_TEST_PACKAGES=(chromium)

# Installs what the web page needs, then configures and builds it into build-web/ with the data
# files of build/ (which korva_build made first).
korva_build_web() {
    korva_install "${KORVA_WEB_PACKAGES[@]}" || return 1
    local dir=$KORVA_ROOT/build-web
    # Debian's emscripten finds its node modules (acorn) only through NODE_PATH.
    export NODE_PATH=/usr/share/nodejs
    emcmake cmake -S "$KORVA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKORVA_DATA_DIR="$KORVA_ROOT/build/data" \
        -DKORVA_ROM_FONT_SOURCE="$KORVA_ROOT/build/platform/rom_font.cpp" >/dev/null || return 1
    cmake --build "$dir" || return 1
}

# chromium, and playwright-core into tests/web/node_modules as the lock file pins it.
korva_install_browser_driver() {
    korva_install "${KORVA_BROWSER_TEST_PACKAGES[@]}" || return 1
    if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
        korva_install nodejs npm || return 1
    fi
    local dir=$KORVA_ROOT/tests/web
    [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ] && return 0
    (cd "$dir" && npm ci --no-audit --no-fund >/dev/null) || return 1
}

korva_build() {
    local dir=$1; shift
    cmake -S "$KORVA_ROOT" -B "$dir" -G Ninja "$@" >/dev/null || return 1
    cmake --build "$dir" || return 1
}

# Configures a tree and builds only the named targets (a space-separated list).
korva_build_targets() {
    local dir=$1 targets=$2; shift 2
    cmake -S "$KORVA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null || return 1
    cmake --build "$dir" --target $targets || return 1
}

# Builds the named targets, configuring the tree first if it has never been; prints nothing
# when nothing changed, and the build's output only when it fails.
korva_build_quietly() {
    local dir=$1; shift
    local log
    log=$(mktemp)
    [ -f "$dir/build.ninja" ] || echo "Building korva into ${dir#"$KORVA_ROOT"/}/ (once, about a minute) ..." >&2
    if { [ -f "$dir/build.ninja" ] || cmake -S "$KORVA_ROOT" -B "$dir" -G Ninja; } >"$log" 2>&1 \
        && cmake --build "$dir" --target "$@" >"$log" 2>&1; then
        rm -f "$log"
        return 0
    fi
    cat "$log" >&2
    rm -f "$log"
    return 1
}
