#!/bin/sh
# lumarest-cli instrument against libqmsim.so, through the same dlopen path the
# program uses for the vendor library.
set -eu
cli="$1"
export LUMAREST_D2XX="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

out=$(QMSIM="model=220;version=0102.5" "$cli" instrument info)
echo "$out" | grep -q '"model": 220'
echo "$out" | grep -q '"firmwareVersion": 10205'
echo "$out" | grep -q '"screenState": 10'

for model in 100 320; do
  QMSIM="model=$model" "$cli" instrument settings read "$dir/s$model.vks"
  test -s "$dir/s$model.vks"
  QMSIM="model=$model" "$cli" instrument settings write "$dir/s$model.vks"
done

# The attached instruments: the simulated one, which can be opened; nothing
# (and still success) when no device carries the instrument's description.
"$cli" instrument list | grep -q "^Vornak USB Device 232H	-	libqmsim.so	yes$"
test -z "$(QMSIM="description=Other USB" "$cli" instrument list)"
# The libftdi1 backend is taken by --d2xx as well (no bridge is attached here).
LUMAREST_D2XX= "$cli" instrument --d2xx "$3" list >"$dir/list"
test ! -s "$dir/list"

# Refusals end with exit code 1 and say why.
if QMSIM="screen=21" "$cli" instrument info 2>"$dir/err"; then exit 1; fi
grep -q "機器を電源起動画面に切り替えてください" "$dir/err"
if QMSIM="model=320" "$cli" instrument settings write "$dir/s100.vks" 2>"$dir/err"; then exit 1; fi
echo "cli instrument: ok"
