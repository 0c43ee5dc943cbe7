# Shared by the scripts: the Debian packages the build needs, installed only when missing.
# shellcheck shell=bash

KRS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

KRS_PACKAGES=(
    g++ cmake ninja-build ccache pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qtmultimedia5-dev libqt5multimedia5-plugins
    gstreamer1.0-plugins-good zlib1g-dev libantlr3c-dev antlr3 default-jre-headless
    libgcrypt20-dev libbenchmark-dev qtwebengine5-dev libdtl-dev
    xvfb xauth x11-utils openbox fonts-dejavu-core
    clang libclang-rt-14-dev lld
    time iproute2
)

# The normal build: scripts/test tests it and scripts/run starts the client from it. Its
# backtraces name file, line and function; a debugger that shows variables wants a build folder
# of its own without KRS_LINE_TABLES. The benchmarks are built by scripts/bench alone, in its
# release build: the test run never runs them. clang compiles the client a quarter faster than
# gcc, and the tests faster still through their precompiled header (README, "Keeping the build
# fast"); the sources build with gcc as well when no compiler is named.
KRS_NORMAL_OPTIONS=(-DCMAKE_BUILD_TYPE=Debug -DKRS_SHARED=ON -DKRS_LINE_TABLES=ON -DKRS_BENCH=OFF
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
# The build with AddressSanitizer + UndefinedBehaviorSanitizer that also holds the fuzzers. Its
# C++ is not optimised: with the sanitizers -O1 made it cost three times the compile, for tests
# 5 % faster. The C libraries keep -O1: the Velt parser's nesting guard measures its stack, and
# unoptimised, sanitized frames reach the guard at a nesting of sixteen.
KRS_SANITIZER_OPTIONS=(-DCMAKE_BUILD_TYPE=Debug -DKRS_SANITIZE=ON -DKRS_FUZZ=ON -DKRS_SHARED=ON -DKRS_BENCH=OFF
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS= -DCMAKE_C_FLAGS=-O1)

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

# The load average (the last minute's) rounded up, as make, ninja and CTest read it: the tasks
# that want a processor, on every core of the machine.
krs_load() {
    awk '{ load = int($1); if (load < $1) load++; print load }' /proc/loadavg
}

# krs_free_cores <cores>: how many of these cores the load average leaves free now, counting the
# share of the load that falls on them (a process pinned to some cores still sees the whole
# machine's load), and never fewer than half of them: most tests wait more than they compute, and
# what the load average counts is partly work at a lower priority.
krs_free_cores() {
    local online
    online=$(getconf _NPROCESSORS_ONLN 2>/dev/null || nproc)
    awk -v cores="$1" -v online="$online" '{
        free = int(cores - $1 * cores / online + 0.5)
        least = int((cores + 1) / 2)
        print (free < least ? least : (free > cores ? cores : free)) }' /proc/loadavg
}

# How many times longer than on an idle processor a task of ours takes now, in percent (100 when
# idle), at most 1000: a fixed piece of work is timed on the clock against the processor time it
# took. It runs where this process runs, at its priority, so it meets what the tests will meet:
# work on the same cores, less of it where that work is niced. (On a virtual machine of eight
# cores a load of five times the cores made it ten times slower, and the sanitizer tests with it.)
krs_slowdown_percent() {
    local TIMEFORMAT='%3R %3U %3S' times
    times=$({ time for ((i = 0; i < 300000; i++)); do :; done; } 2>&1)
    awk -v t="$times" 'BEGIN {
        split(t, f, " ")
        cpu = f[2] + f[3]
        percent = cpu > 0 ? int(100 * f[1] / cpu + 0.5) : 100
        print (percent < 100 ? 100 : (percent > 1000 ? 1000 : percent)) }'
}

# krs_configure <build dir> [cmake options...]
krs_configure() {
    local dir=$1
    shift
    cmake -S "$KRS_ROOT" -B "$KRS_ROOT/$dir" -G Ninja "$@" >/dev/null
}

# krs_drop_build_of_other_compiler <build dir> <compiler name>: CMake cannot switch the compiler
# of an existing build folder, so one made with another compiler is removed.
krs_drop_build_of_other_compiler() {
    local cache="$KRS_ROOT/$1/CMakeCache.txt"
    [ -f "$cache" ] || return 0
    local compiler
    compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
    if [ "$(basename "$compiler")" != "$2" ]; then
        echo "Removing $1/: it was configured with another compiler than $2."
        rm -rf "${KRS_ROOT:?}/$1"
    fi
}

# Whether this user may make a network namespace and bring its loopback interface up.
krs_loopback_namespace_works() {
    unshare -n -- ip link set lo up 2>/dev/null
}

# The command prefix that runs a command in a fresh network namespace with only "lo", up.
KRS_LOOPBACK_ONLY=(unshare -n -- sh -c 'ip link set lo up && exec "$@"' krs-loopback)

# krs_measured <usage file> <command...>: runs the command and writes its CPU time (user and
# system, its children included) and the peak resident memory of its largest process.
krs_measured() {
    local usage=$1
    shift
    /usr/bin/time -f '%U %S %M' -o "$usage" "$@"
}

# krs_usage_text <usage file>: "CPU 12 min (user 9, system 3), peak memory 1.1 GB" from krs_measured.
krs_usage_text() {
    local user sys kb
    read -r user sys kb < <(tail -1 "$1")
    awk -v u="$user" -v s="$sys" -v k="$kb" 'BEGIN {
        printf "CPU %.1f min (user %.1f, system %.1f), peak memory %.2f GB in one process",
            (u + s) / 60, u / 60, s / 60, k / 1048576 }'
}
