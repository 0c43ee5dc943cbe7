# Shared by the scripts: the Debian packages the build needs, installed only when missing.
# shellcheck shell=bash

KRS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

KRS_PACKAGES=(
    g++ cmake ninja-build ccache pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qtmultimedia5-dev libqt5multimedia5-plugins
    gstreamer1.0-plugins-good zlib1g-dev
    libgcrypt20-dev libbenchmark-dev
    xvfb xauth x11-utils fonts-dejavu-core
)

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
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

krs_jobs() {
    nproc 2>/dev/null || echo 2
}

# krs_configure <build dir> [cmake options...]
krs_configure() {
    local dir=$1
    shift
    cmake -S "$KRS_ROOT" -B "$KRS_ROOT/$dir" -G Ninja "$@" >/dev/null
}
