#!/bin/sh
# lumarest-cli instrument receive, files, screen, monitor and firmware against
# libqmsim.so, through the same dlopen path the program uses.
set -eu
cli="$1"
export LUMAREST_D2XX="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The instrument's capture memory into a capture file, every model.
for model in 100 120 220 320; do
  out=$(QMSIM="model=$model;fill=5;records=7000;block=2000" "$cli" instrument receive "$dir/r$model.VKD")
  test "$out" = "7000 records"
  test -s "$dir/r$model.VKD"
done
# Four damaged copies of one block: the failure, and what arrived is still saved.
if QMSIM="model=120;fill=5;records=5000;block=1000;corruptrate=1" "$cli" instrument receive "$dir/bad.VKD" 2>"$dir/err"; then exit 1; fi

# Stored files: listing as JSON, fetching by number and by name.
QMSIM="model=320;files=3" "$cli" instrument files list >"$dir/list.json"
grep -q '"number": "9999"' "$dir/list.json"
if grep -q ONLINE "$dir/list.json"; then exit 1; fi
mkdir "$dir/files"
QMSIM="model=320;files=3" "$cli" instrument files fetch 9999 CAP0000.VKD --to "$dir/files"
test -s "$dir/files/CAP0000.VKD" && test -s "$dir/files/CAP0002.VKD"
if QMSIM="model=320;files=1;fileVersion=100" "$cli" instrument files fetch 0 --to "$dir/files" --overwrite 2>"$dir/err"; then exit 1; fi
grep -q "ファイルバージョンが異なります" "$dir/err"
# A file that cannot be written fails the command, with the reason on stderr.
mkdir -p "$dir/blocked/CAP0000.VKD/inside"
if QMSIM="model=320;files=1" "$cli" instrument files fetch 0 --to "$dir/blocked" --overwrite 2>"$dir/err"; then exit 1; fi
test -s "$dir/err"
# A name that would leave the folder is refused: nothing written, and a failure.
mkdir "$dir/safe"
if QMSIM="model=320;files=1;fileName=../evil.VKD" "$cli" instrument files fetch 0 --to "$dir/safe" 2>"$dir/err"; then exit 1; fi
test ! -e "$dir/evil.VKD"
grep -q "保存先フォルダーの外" "$dir/err"

# Listings under faults: a damaged entry is asked for again and never written
# as a file, so a fetch writes the instrument's file byte for byte or fails;
# a listing is valid JSON or fails with a message, never a library's text.
for seed in 1 2 3; do
  mkdir "$dir/clean$seed"
  QMSIM="model=100;seed=$seed" "$cli" instrument files fetch 0 --to "$dir/clean$seed" 2>/dev/null
  for fault in droprate corruptrate; do
    out="$dir/$fault$seed"
    mkdir "$out"
    if QMSIM="model=100;seed=$seed;$fault=0.05" "$cli" instrument files fetch 0 --to "$out" 2>"$dir/err"; then
      test "$(ls "$out")" = "CAP00000.VKD"
      cmp "$out/CAP00000.VKD" "$dir/clean$seed/CAP00000.VKD"
    else
      test -s "$dir/err"
      test -z "$(ls "$out")"
    fi
    for model in 100 320; do
      if QMSIM="model=$model;seed=$seed;$fault=0.05" "$cli" instrument files list >"$dir/list.json" 2>"$dir/err"; then
        test "$(grep -c '"number"' "$dir/list.json")" = 3
        iconv -f UTF-8 -t UTF-8 "$dir/list.json" >/dev/null
      else
        test ! -s "$dir/list.json"
        grep -q "アナライザー" "$dir/err"
      fi
      if grep -q "exception" "$dir/err"; then exit 1; fi
    done
  done
done

# The screen as PNG.
QMSIM="model=120" "$cli" instrument screen "$dir/screen.png"
head -c 8 "$dir/screen.png" | od -An -tx1 | grep -q "89 50 4e 47"

# A live measurement of one second, saved.
out=$(QMSIM="model=220;live=500" "$cli" instrument monitor --seconds 1 "$dir/live.VKD")
echo "$out" | grep -q " records"
test -s "$dir/live.VKD"

# Firmware: an update file made from lines, sent to both generations.
printf 'S00ABCD\nS01ABCD\nSMK\nS1012345\nS1023456789\n' >"$dir/lines.txt"
"$cli" instrument firmware make --version 10300 "$dir/lines.txt" "$dir/u1.vky"
"$cli" instrument firmware make --version 20300 "$dir/lines.txt" "$dir/u2.vky"
QMSIM="model=120;version=0102.5" "$cli" instrument firmware update --yes "$dir/u1.vky" 2>"$dir/err"
grep -q "更新が終了しました" "$dir/err"
QMSIM="model=320;version=0201.0" "$cli" instrument firmware update --yes "$dir/u2.vky" 2>"$dir/err"
grep -q "更新が終了しました" "$dir/err"
# Inputs that are no file are refused at once, never waited on.
mkfifo "$dir/fifo"
if "$cli" instrument firmware make --version 10300 "$dir/fifo" "$dir/u3.vky" 2>"$dir/err"; then exit 1; fi
grep -q "を読み込めませんでした" "$dir/err"
mkdir "$dir/u4.vky"
if "$cli" instrument firmware make --version 10300 "$dir/lines.txt" "$dir/u4.vky" 2>"$dir/err"; then exit 1; fi
grep -q "フォルダーのため保存できません" "$dir/err"
if QMSIM="model=120;version=0102.5" "$cli" instrument firmware update --yes "$dir/fifo" 2>"$dir/err"; then exit 1; fi
grep -q "ファイルが開けません" "$dir/err"
# The wrong generation is refused before anything reaches the loader.
if QMSIM="model=120;version=0102.5" "$cli" instrument firmware update --yes "$dir/u2.vky" 2>"$dir/err"; then exit 1; fi
grep -q "別機種のファイルです" "$dir/err"
# The loader's error endings: a failure, with the message and its code.
if QMSIM="model=120;version=0102.5;loaderFault=block:nak:4" "$cli" instrument firmware update --yes "$dir/u1.vky" 2>"$dir/err"; then exit 1; fi
grep -q "転送ファイルに誤りがあります 105" "$dir/err"
if grep -q "更新が終了しました" "$dir/err"; then exit 1; fi
if QMSIM="model=320;version=0201.0;loaderFault=mpw02:wrong:1" "$cli" instrument firmware update --yes "$dir/u2.vky" 2>"$dir/err"; then exit 1; fi
grep -q "書き込みに失敗しました、再度転送してください 116" "$dir/err"
echo "cli instrument data: ok"
