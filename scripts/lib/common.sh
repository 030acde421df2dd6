# Shared set-up for the project's scripts: packages, build tree, Wine prefix, X display.
# Sourced, not run. Expects ROOT to be the repository's top folder.

BUILD_DIR=${BUILD_DIR:-$ROOT/build}
PACKAGES=(cmake make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          mingw-w64-x86-64-dev wine wine64 msitools wixl xvfb googletest g++ pkg-config libmsi-dev
          libglib2.0-dev icoutils)
# For the wrapping tests and the bench: signing, measuring and tracing system calls.
PACKAGES+=(osslsigncode openssl time strace)
# For the staged-write tests: a host process that swaps a setup program's staging file as it appears.
PACKAGES+=(inotify-tools)
# For scripts/package.sh and its test: building and checking the Debian packages and the zip.
PACKAGES+=(dpkg-dev lintian zip unzip)

say() { printf '==> %s\n' "$*"; }

ensure_packages() {
    local missing=()
    local p
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        say "Installing missing packages: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
}

# A private Wine prefix inside the build tree, made once and reused.
setup_wine() {
    export WINEPREFIX="$BUILD_DIR/wineprefix"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win64
    mkdir -p "$BUILD_DIR"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        say "Creating a Wine prefix in $WINEPREFIX"
        wineboot --init >/dev/null 2>&1 || true
        # A crashing program must end at once instead of waiting for someone to close Wine's
        # crash dialog (which would hold a test until its time limit).
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1 || true
        wineserver -w
    fi
    # Keep one Wine server up for the whole run; its output must not hold our pipes open.
    wineserver -p </dev/null >/dev/null 2>&1 &
    WINE_STARTED=1
    # Start the prefix's services (the installer service among them) once, before the tests.
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

# A virtual X display, so that message boxes are real windows.
setup_display() {
    local n
    for n in $(seq 90 140); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
            XVFB_PID=$!
            local i
            for i in $(seq 1 100); do
                [ -e "/tmp/.X11-unix/X$n" ] && break
                sleep 0.1
            done
            export DISPLAY=":$n"
            return 0
        fi
    done
    say "No free X display number found"
    return 1
}

# Runs a Windows program under Wine as a user would, waits for it and prints its whole exit code
# (Wine hands Linux only the low 8 bits of a Windows exit code, so cmd reads it on the Windows
# side). The arguments after the program reach it as one command line tail.
windows_exit_code() {
    local program=$1
    shift
    (cd "$(dirname -- "$program")" &&
        wine cmd /c "start \"\" /wait \"$(basename -- "$program")\" $* & call echo %^errorlevel%" </dev/null 2>/dev/null |
        tr -d '\r' | tail -n 1)
}

teardown() {
    if [ -n "${WINE_STARTED:-}" ]; then
        wineserver -k >/dev/null 2>&1 || true
    fi
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" >/dev/null 2>&1 || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
}

configure_and_build() {
    say "Configuring and building in $BUILD_DIR"
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD_DIR" -j 2 -- --no-print-directory "$@"
}
