#!/bin/sh
# zeltdiff inside a real git repository: as the external diff of a diff
# driver (diff.zelt.command with "*.img diff=zelt"), and as GIT_EXTERNAL_DIFF
# on a file that is no script; zeltlist as the driver's textconv for git
# log -p. Skipped (exit code 77) without git.
#
#   diff_in_git.sh WORK_DIR ZELTDIFF ZELTLIST HEX2BIN OLD_HEX NEW_HEX EXPECTED_DIFF
set -u
work=$1 zeltdiff=$2 zeltlist=$3 hex2bin=$4 old_hex=$5 new_hex=$6 expected=$7
command -v git >/dev/null 2>&1 || { echo "skipped: no git"; exit 77; }

rm -rf "$work" && mkdir -p "$work/repo" && cd "$work/repo" || exit 1
export HOME="$work" GIT_CONFIG_NOSYSTEM=1 GIT_PAGER=cat PAGER=cat
unset GIT_DIR GIT_WORK_TREE GIT_EXTERNAL_DIFF
git init -q . && git config user.name tester && git config user.email tester@example.invalid || exit 1
echo '*.img diff=zelt' >.gitattributes
"$hex2bin" "$old_hex" units.img && printf 'not a script' >notes.img || exit 1
git add . && git commit -qm "the units" || exit 1
"$hex2bin" "$new_hex" units.img && printf 'still not a script' >notes.img || exit 1
git commit -qam "the third global event sounds" || exit 1

failures=0
check() {  # name, then the command's exit code and whether it held
  if [ "$2" -ne 0 ] || [ "$3" != yes ]; then
    echo "FAIL $1 (exit code $2)"
    cat out.txt
    failures=$((failures + 1))
  else
    echo "ok $1"
  fi
}

# The driver: the hunk of units.img as zeltdiff reports it, headed by its
# path; notes.img, no script, as git says of two binary files.
git -c diff.zelt.command="'$zeltdiff'" diff HEAD~1 HEAD -- units.img >out.txt 2>&1
code=$?
cmp -s out.txt "$expected" && held=yes || held=no
check "git diff through the driver" "$code" "$held"

GIT_EXTERNAL_DIFF="$zeltdiff" git diff HEAD~1 HEAD -- notes.img >out.txt 2>&1
code=$?
[ "$(cat out.txt)" = "$(printf 'Binary files a/notes.img and b/notes.img differ\r')" ] && held=yes || held=no
check "GIT_EXTERNAL_DIFF on a file that is no script" "$code" "$held"

# textconv: git log -p shows the listings' lines that changed.
git -c diff.zelt.textconv="'$zeltlist'" log -p -1 -- units.img >out.txt 2>&1
code=$?
grep -q "^-	SHOOT" out.txt && grep -q "^+	SOUND" out.txt && held=yes || held=no
check "git log -p with zeltlist as textconv" "$code" "$held"

[ "$failures" -eq 0 ]
