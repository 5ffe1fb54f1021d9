#!/bin/sh
# The settings commands of lumarest-cli as a script would use them: exit codes,
# refused input leaving no output, and a round trip through convert.
set -u
cli="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected $2, got $3"
    fail=1
  fi
}

"$cli" settings new "$work/a.vks" --model 220
check "new exit" 0 $?
check "new size" 29452 "$(wc -c < "$work/a.vks" | tr -d ' ')"
"$cli" settings show "$work/a.vks" > "$work/a.json"
check "show exit" 0 $?
grep -q '"modelName": "QM-22A"' "$work/a.json"
check "show model name" 0 $?
grep -q '"txCells"' "$work/a.json"
check "show has the cell pool" 0 $?

"$cli" settings convert "$work/a.vks" "$work/b.vks"
check "convert exit" 0 $?
cmp -s "$work/a.vks" "$work/b.vks"
check "convert of a current file is byte-identical" 0 $?

head -c 1000 "$work/a.vks" > "$work/cut.vks"
"$cli" settings convert "$work/cut.vks" "$work/c.vks" 2> "$work/err.txt"
check "truncated exit" 1 $?
check "truncated leaves no output" no "$([ -e "$work/c.vks" ] && echo yes || echo no)"
grep -q "cut.vks" "$work/err.txt"
check "truncated message names the file" 0 $?

printf 'not a settings file at all' > "$work/junk.vks"
"$cli" settings convert "$work/junk.vks" "$work/c.vks" 2> "$work/err.txt"
check "foreign exit" 1 $?
grep -q "ファイル形式が違います。" "$work/err.txt"
check "foreign message" 0 $?
check "foreign leaves no output" no "$([ -e "$work/c.vks" ] && echo yes || echo no)"

"$cli" settings show "$work/missing.vks" > /dev/null 2>&1
check "missing exit" 1 $?
"$cli" settings new "$work/x.vks" --model 121 > /dev/null 2>&1
check "bad model is a usage error" 2 $?
"$cli" settings new "$work/x.vks" > /dev/null 2>&1
check "missing model is a usage error" 2 $?

"$cli" settings new "$work/q10.vks" --model 100
"$cli" settings set "$work/q10.vks" "$work/set.vks" baudRate=123456 'timers[0].setValue=100'
check "set exit" 0 $?
"$cli" settings show "$work/set.vks" > "$work/set.json"
grep -q '"baudRate": 123400' "$work/set.json"
check "set stores the arbitrary speed rounded" 0 $?
"$cli" settings set "$work/q10.vks" "$work/bad.vks" 'timers[1].setValue=100000000' 2> "$work/err.txt"
check "set refused exit" 1 $?
grep -q "タイマー設定値が範囲外です。" "$work/err.txt"
check "set refused message" 0 $?
check "set refused leaves no output" no "$([ -e "$work/bad.vks" ] && echo yes || echo no)"
"$cli" settings set "$work/q10.vks" "$work/bad.vks" variant=2 2> "$work/err.txt"
check "set of a field no page edits" 1 $?
grep -q "variant" "$work/err.txt"
check "set names the field" 0 $?

# A FIFO is refused at once (its open would wait for a writer), a folder as
# the target is named as such.
mkfifo "$work/p.vks"
"$cli" settings show "$work/p.vks" > /dev/null 2> "$work/err.txt"
check "FIFO exit" 1 $?
grep -q "通常のファイルではない" "$work/err.txt"
check "FIFO message" 0 $?
mkdir "$work/folder.vks"
"$cli" settings new "$work/folder.vks" --model 220 2> "$work/err.txt"
check "folder target exit" 1 $?
grep -q "フォルダーのため保存できません" "$work/err.txt"
check "folder target message" 0 $?

exit $fail
