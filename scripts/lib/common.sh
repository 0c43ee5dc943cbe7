# Shared by the scripts: the Debian packages the build needs, installed only when missing.
# shellcheck shell=bash

KRS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

KRS_PACKAGES=(
    g++ cmake ninja-build ccache pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qtmultimedia5-dev libqt5multimedia5-plugins
    gstreamer1.0-plugins-good zlib1g-dev libantlr3c-dev antlr3 default-jre-headless
    libgcrypt20-dev libbenchmark-dev
    xvfb xauth x11-utils fonts-dejavu-core
    clang libclang-rt-14-dev
)

# The normal build: scripts/test tests it and scripts/run starts the client from it.
KRS_NORMAL_OPTIONS=(-DCMAKE_BUILD_TYPE=Debug)

krs_install_packages() {
    local missing=()
    local pkg
    for pkg in "${KRS_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Installing needs root: run as root or install sudo." >&2
            return 1
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update || return 1
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# KRS_JOBS caps the parallel jobs when several builds share one machine.
krs_jobs() {
    echo "${KRS_JOBS:-$(nproc 2>/dev/null || echo 2)}"
}

# krs_configure <build dir> [cmake options...]
krs_configure() {
    local dir=$1
    shift
    cmake -S "$KRS_ROOT" -B "$KRS_ROOT/$dir" -G Ninja "$@" >/dev/null
}
