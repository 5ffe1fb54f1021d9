#!/bin/sh
# cmake --install puts the programs, both D2XX stand-ins and the udev rule in
# place, and the installed command-line tool finds the libftdi1 backend
# beside it without being told where it is.
set -eu
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/lumarest-cli"
rules="$prefix/lib/udev/rules.d/70-lumarest.rules"
grep -q 'ATTR{idVendor}=="0403"' "$rules"
grep -q 'ATTR{product}=="Vornak USB Device 232H"' "$rules"
grep -q 'TAG+="uaccess"' "$rules"
backend=$(find "$prefix" -name libqmftdi.so)
test -n "$backend"
nm -D --defined-only "$backend" | grep -q ' FT_OpenEx$'
# No device is attached here: an empty list and success, through the bundled
# backend (no vendor library on this machine, no LUMAREST_D2XX).
if ! ldconfig -p 2>/dev/null | grep -q libftd2xx.so; then
  env -u LUMAREST_D2XX "$prefix/bin/lumarest-cli" instrument list >"$prefix/list"
  test ! -s "$prefix/list"
fi
echo "install: ok"
