#!/bin/sh
# Checks that the DLL exports exactly the names of the .def file, undecorated, and imports
# nothing but the system's own DLLs. Usage: check_exports.sh OBJDUMP DLL DEF
set -eu
objdump=$1 dll=$2 def=$3
want=$(sed -n '/^EXPORTS/,$p' "$def" | sed '1d; s/;.*//; s/[[:space:]]//g; /^$/d' | sort)
got=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
if [ "$want" != "$got" ]; then
  echo "exports differ from $def:"
  printf '%s\n' "$want" >/tmp/qb-exports-want.$$
  printf '%s\n' "$got" | diff /tmp/qb-exports-want.$$ - || true
  rm -f /tmp/qb-exports-want.$$
  exit 1
fi
imports=$("$objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u)
for name in $imports; do
  case $name in
    KERNEL32.DLL | MSVCRT.DLL) ;;
    *) echo "unexpected import: $name"; exit 1 ;;
  esac
done
echo "exports: $(echo $got | wc -w) names as listed; imports: $(echo $imports)"
