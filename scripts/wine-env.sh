# Settings and helpers shared by the wine-* scripts: the project's own 32-bit Wine prefix on a private virtual screen.
# Sourced, not run.

vorpelk_cache=${VORPELK_CACHE:-$HOME/.cache/vorpelk}
# One prefix and screen per kind of use: the tests' virtual screen, or the user's own display.
wine_kind=${VORPELK_WINE_KIND:-screen}
wine_dir=$vorpelk_cache/wine-$wine_kind
wine_state=$wine_dir/state
# Seconds the wineserver (and with it the virtual screen) outlives the last Wine process.
wine_persist=${VORPELK_WINE_PERSIST:-60}

export WINEPREFIX=$wine_dir/prefix
# The prefix's settings; a prefix made with older settings gets the new ones.
wine_settings_version=2
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No menu entries on the host's desktop, no Mono or Gecko: the program needs none of them,
# and their installers would wait for a click.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="

# True when process $1 is alive and its command line holds $2 (recorded ids may have been reused).
wine_pid_is() {
    [ -n "$1" ] && [ -r "/proc/$1/cmdline" ] && tr '\0' ' ' <"/proc/$1/cmdline" | grep -q -- "$2"
}

wine_read() {
    cat "$wine_state/$1" 2>/dev/null || true
}

wine_up() {
    if [ "$wine_kind" = screen ]; then
        [ -f "$wine_state/ready" ] && wine_pid_is "$(wine_read supervisor)" --supervise
    else
        [ "$(cat "$WINEPREFIX/.vorpelk-ready" 2>/dev/null)" = "$wine_settings_version" ]
    fi
}

# Creates the prefix once, gives it Wine's own fonts and the program's settings.
wine_make_prefix() {
    if [ ! -f "$WINEPREFIX/.vorpelk-ready" ]; then
        rm -rf "$WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        wineboot -i || return 1
        wineserver -w
        echo 0 >"$WINEPREFIX/.vorpelk-ready"
    fi
    if [ "$(cat "$WINEPREFIX/.vorpelk-ready")" != "$wine_settings_version" ]; then
        wine_apply_settings || return 1
        echo "$wine_settings_version" >"$WINEPREFIX/.vorpelk-ready"
    fi
    # Wine does not find the fonts of the fonts-wine package by itself here; without them the
    # dialog font falls back to another face and the title bar buttons draw as letters.
    fonts=$WINEPREFIX/drive_c/windows/Fonts
    mkdir -p "$fonts"
    for font in /usr/share/wine/fonts/*; do
        [ -e "$fonts/${font##*/}" ] || ln -s "$font" "$fonts/" || return 1
    done
}

# A program that crashes ends with its exception code instead of waiting in a crash dialog.
# On the virtual screen, a virtual desktop gives every window a real frame and spares the long
# waits that hidden windows cost when no window manager runs.
wine_apply_settings() {
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        >/dev/null || return 1
    if [ "$wine_kind" = screen ]; then
        wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null || return 1
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null ||
            return 1
    fi
    wineserver -w
}

# Ends the screen's processes: the wineserver with its programs, and Xvfb by its recorded id.
wine_teardown() {
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null || true
    fi
    xvfb=$(wine_read xvfb)
    if wine_pid_is "$xvfb" Xvfb; then
        kill "$xvfb" 2>/dev/null || true
    fi
    rm -f "$wine_state/ready" "$wine_state/supervisor" "$wine_state/xvfb" "$wine_state/display"
}
