# Installs the Debian packages the build, the tests and the demo need, only
# those that are missing. Sourced by the other scripts.

RIGWATCH_PACKAGES=(
    cmake make g++ pkg-config clang-format
    qtbase5-dev qttools5-dev qttools5-dev-tools
    libprotobuf-dev protobuf-compiler
    libsimpleini-dev libsodium-dev libsqlite3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth imagemagick fonts-noto-cjk icewm xdotool x11-utils
)

rigwatch_install_deps() {
    local missing=()
    local p
    for p in "${RIGWATCH_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "installing: ${missing[*]}"
    # Only apt-get runs as root; sudo would drop an exported DEBIAN_FRONTEND.
    local as_root=(env DEBIAN_FRONTEND=noninteractive)
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "installing them needs root: install sudo, or install them as root" >&2
            return 1
        fi
        as_root=(sudo DEBIAN_FRONTEND=noninteractive)
    fi
    "${as_root[@]}" apt-get update -qq >/dev/null
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
