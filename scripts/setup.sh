#!/usr/bin/env bash
# Shared by scripts/run and scripts/test: installs what the build needs when it is missing.
set -euo pipefail

VELDMERE_PACKAGES=(
    cmake ninja-build g++ pkg-config
    juce-modules-source juce-modules-source-data juce-tools
    nlohmann-json3-dev libeigen3-dev libxsimd-dev libcurl4-gnutls-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core # the editor's default sans: meter numbers and the CPU readout
)

veldmere_install_packages() {
    local missing=()
    for p in "${VELDMERE_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages (install them as root): ${missing[*]}" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# The update check only ever talks to this machine from our own builds and tests.
VELDMERE_LOOPBACK_UPDATE_BASE="http://127.0.0.1:9"

veldmere_configure() { # build-dir build-type [extra cmake args...]
    local dir=$1 type=$2
    shift 2
    local launcher=()
    # Rebuilds in several work trees share their compiled JUCE units when ccache is present.
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$VELDMERE_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
        -DVELDMERE_UPDATE_BASE_URL="$VELDMERE_LOOPBACK_UPDATE_BASE" "${launcher[@]}" "$@"
}

veldmere_build() { # build-dir build-type [extra cmake args...]
    veldmere_configure "$@"
    cmake --build "$1" -j "$(nproc)"
}
