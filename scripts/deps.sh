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
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq >/dev/null
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
