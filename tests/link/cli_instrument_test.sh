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

# Refusals end with exit code 1 and say why.
if QMSIM="screen=21" "$cli" instrument info 2>"$dir/err"; then exit 1; fi
grep -q "機器を電源起動画面に切り替えてください" "$dir/err"
if QMSIM="model=320" "$cli" instrument settings write "$dir/s100.vks" 2>"$dir/err"; then exit 1; fi
echo "cli instrument: ok"
