# shellcheck shell=bash
# The 32-bit Wine prefix the Windows build runs in (build/win32/wineprefix by default).

# Bump when the prefix's settings below change, so old prefixes are made again.
ZN_WINEPREFIX_STAMP=.zngfx-prefix-v3

# Runs "$@" with the Wine settings for prefix $1.
zn_with_wine() {
    local prefix=$1
    shift
    WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}

# Makes the prefix once; a half-made or outdated one is thrown away and made again.
zn_make_wineprefix() {
    local prefix=$1
    [[ -f $prefix/$ZN_WINEPREFIX_STAMP ]] && return 0
    zn_stop_wineserver "$prefix"
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    echo "== making Wine prefix $prefix"
    zn_with_wine "$prefix" wineboot -i </dev/null
    # A crashing program must not wait forever on winedbg's dialog: print the backtrace and end.
    zn_with_wine "$prefix" wine reg add 'HKCU\Software\Wine\WineDbg' \
        /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null
    # The test display has no window manager: unmanaged windows, so Wine does not wait 2 s
    # at every window's unmapping for a manager to withdraw it.
    zn_with_wine "$prefix" wine reg add 'HKCU\Software\Wine\X11 Driver' \
        /v Managed /t REG_SZ /d N /f </dev/null >/dev/null
    zn_with_wine "$prefix" wineserver -w
    touch "$prefix/$ZN_WINEPREFIX_STAMP"
}

# Ends the prefix's wineserver (and anything still running in it).
zn_stop_wineserver() {
    local prefix=$1
    [[ -d $prefix ]] || return 0
    zn_with_wine "$prefix" wineserver -k 2>/dev/null || true
}
