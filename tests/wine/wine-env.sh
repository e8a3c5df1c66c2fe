# Shared settings of the Wine test scripts (sourced).
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver64}
# Quiet unless asked: REFLOOM_WINEDEBUG=+seh,+relay (or any WINEDEBUG channel list) turns it on.
export WINEDEBUG=${REFLOOM_WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
