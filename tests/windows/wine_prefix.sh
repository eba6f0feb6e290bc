#!/bin/sh
# Creates the Wine prefix for one architecture when it does not exist yet:
# wine_prefix.sh i686|x86_64 DIRECTORY. A 32-bit prefix runs only 32-bit programs; the
# 64-bit prefix runs 64-bit programs.
set -eu
arch=$1 prefix=$2
[ -f "$prefix/system.reg" ] && exit 0
case $arch in
  i686) winearch=win32 ;;
  *) winearch=win64 ;;
esac
mkdir -p "$(dirname "$prefix")"
echo "quilbrane: creating the $winearch Wine prefix $prefix"
WINEDEBUG=-all WINEARCH=$winearch WINEPREFIX=$prefix wineboot -i >/dev/null 2>&1
wineserver_for() { WINEPREFIX=$prefix wineserver -w 2>/dev/null || true; }
wineserver_for
[ -f "$prefix/system.reg" ]
