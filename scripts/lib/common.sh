# Shared by the README's commands: installs what a fresh Debian machine lacks,
# and runs Windows programs under a private, persistent Wine server.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEPREFIX="$repo/build/wineprefix"
export WINEDEBUG=-all

# util-linux brings setarch, which every Windows program is started through.
needed_packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev
                 libbenchmark-dev wine wine64 g++-mingw-w64-x86-64-posix util-linux)

install_missing_packages() {
    local missing=()
    for package in "${needed_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

# A persistent server keeps each test program from paying for a server start;
# wineboot brings up the prefix's helpers before ctest holds any pipe. They
# start without address-space randomisation, as scripts/wine-run starts the
# programs (it says why).
start_wine() {
    mkdir -p "$WINEPREFIX"
    # A server left by an earlier run of this checkout would refuse the new one.
    stop_wine
    wineserver -p
    setarch x86_64 -R wineboot -i </dev/null >/dev/null 2>&1
    # No debugger: a program that crashes ends at once with a failing status,
    # where winedbg would take seconds and could let it end with 0.
    setarch x86_64 -R wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /t REG_SZ /d '' /f </dev/null >/dev/null 2>&1
    trap stop_wine EXIT
}

stop_wine() {
    wineserver -k 2>/dev/null || true
}

build_preset() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
}
