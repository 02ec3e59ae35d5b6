# Shared by ./run and ./test: installs what is missing, then configures and builds into build/.
# Sourced, not run: the caller sets KORVA_ROOT first.

korva_missing_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    echo "${missing[@]}"
}

korva_install() {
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
KORVA_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config libsdl2-dev libpng-dev
    libfreetype-dev libxxhash-dev fonts-dejavu-core fonts-dejavu-extra)

# Packages that the tests need beside those.
KORVA_TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev ffmpeg
    openmpt123 xmp xvfb x11-utils imagemagick sox xdotool pulseaudio pulseaudio-utils python3-numpy)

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
