#!/bin/sh
# zeltdiff inside a real git repository: as the external diff of a diff
# driver (diff.zelt.command with "*.img diff=zelt"), on a change, a rename,
# a copy, an image added and one deleted, in git diff and in git log -p
# --ext-diff, and as GIT_EXTERNAL_DIFF on a file that is no script;
# zeltlist as the driver's textconv for git log -p. Skipped (exit code 77)
# without git.
#
#   diff_in_git.sh WORK_DIR ZELTDIFF ZELTLIST HEX2BIN OLD_HEX NEW_HEX EXPECTED_DIFF EXPECTED_RENAME
set -u
work=$1 zeltdiff=$2 zeltlist=$3 hex2bin=$4 old_hex=$5 new_hex=$6 expected=$7 expected_rename=$8
out=$work/out.txt  # outside the repository, which "git add ." takes whole
. "$(dirname "$0")/scratch_git_repo.sh"
"$hex2bin" "$old_hex" units.img && printf 'not a script' >notes.img || exit 1
git add . && git commit -qm "the units" || exit 1
"$hex2bin" "$new_hex" units.img && printf 'still not a script' >notes.img || exit 1
git commit -qam "the third global event sounds" || exit 1

failures=0
check() {  # name, then the command's exit code and whether it held
  if [ "$2" -ne 0 ] || [ "$3" != yes ]; then
    echo "FAIL $1 (exit code $2)"
    cat "$out"
    failures=$((failures + 1))
  else
    echo "ok $1"
  fi
}

# The driver: the hunk of units.img as zeltdiff reports it, headed by its
# path; notes.img, no script, as git says of two binary files.
git -c diff.zelt.command="'$zeltdiff'" diff HEAD~1 HEAD -- units.img >"$out" 2>&1
code=$?
cmp -s "$out" "$expected" && held=yes || held=no
check "git diff through the driver" "$code" "$held"

GIT_EXTERNAL_DIFF="$zeltdiff" git diff HEAD~1 HEAD -- notes.img >"$out" 2>&1
code=$?
[ "$(cat "$out")" = "$(printf 'Binary files a/notes.img and b/notes.img differ\r')" ] && held=yes || held=no
check "GIT_EXTERNAL_DIFF on a file that is no script" "$code" "$held"

# textconv: git log -p shows the listings' lines that changed.
git -c diff.zelt.textconv="'$zeltlist'" log -p -1 -- units.img >"$out" 2>&1
code=$?
grep -q "^-	SHOOT" "$out" && grep -q "^+	SOUND" "$out" && held=yes || held=no
check "git log -p with zeltlist as textconv" "$code" "$held"

# A rename or a copy: git gives two more words, the new path and its lines
# of similarity. Each is staged with a change of notes.img, which git shows
# after it; an exit code but 0 would stop git's diff before notes.img.
# The rename also undoes the sound, so its hunk names both paths.
printf 'a note on the units' >notes.img && git add notes.img || exit 1
git mv units.img moved.img && "$hex2bin" "$old_hex" moved.img && git add moved.img || exit 1
git -c diff.zelt.command="'$zeltdiff'" diff --cached >"$out" 2>&1
code=$?
cmp -s "$out" "$expected_rename" && held=yes || held=no
check "git diff of a rename through the driver" "$code" "$held"

git reset -q --hard && cp units.img copy.img && printf 'a note on the copy' >notes.img && git add . || exit 1
git -c diff.zelt.command="'$zeltdiff'" diff --cached --find-copies-harder >"$out" 2>&1
code=$?
[ "$(cat "$out")" = "$(printf 'zeltdiff a/units.img b/copy.img\r\nthe scripts say the same\r\nBinary files a/notes.img and b/notes.img differ\r')" ] &&
  held=yes || held=no
check "git diff of a copy through the driver" "$code" "$held"

# An image added and one deleted: git gives /dev/null as the missing
# side, the empty script, against which every unit and event is added or
# removed; exit code 0 lets git go on to the files after each, a note
# added, which is no script, and a text file after the deleted image. Rename detection is off, as it
# would pair the two nearly alike images as a rename. git diff --cached
# shows it staged, git log -p --ext-diff committed (git log runs no
# external diff without it).
git reset -q --hard && "$hex2bin" "$old_hex" added.img && printf 'a new note' >added_note.img &&
  printf 'a note on both' >notes.img && printf 'the last file\n' >zones.txt &&
  git add added.img added_note.img notes.img zones.txt && git rm -q units.img || exit 1
shown_files() {  # each file's first line and each report's last, in order
  grep -E '^(zeltdiff |Binary files |diff --git |[0-9]+ units and [0-9]+ events? differ)' "$out" | tr -d '\r'
}
expected_files='zeltdiff /dev/null b/added.img
139 units and 19 events differ
Binary files /dev/null and b/added_note.img differ
Binary files a/notes.img and b/notes.img differ
zeltdiff a/units.img /dev/null
139 units and 19 events differ
diff --git a/zones.txt b/zones.txt'
git -c diff.zelt.command="'$zeltdiff'" diff --cached --no-renames >"$out" 2>&1
code=$?
[ "$(shown_files)" = "$expected_files" ] && grep -q "^+	WAIT        10" "$out" && grep -q "^-	SOUND" "$out" &&
  grep -q "^+the last file" "$out" && held=yes || held=no
check "git diff of an added and a deleted image through the driver" "$code" "$held"

git commit -qm "an image added, one deleted" || exit 1
git -c diff.zelt.command="'$zeltdiff'" log -p --ext-diff --no-renames -1 >"$out" 2>&1
code=$?
[ "$(shown_files)" = "$expected_files" ] && held=yes || held=no
check "git log -p --ext-diff of an added and a deleted image" "$code" "$held"

[ "$failures" -eq 0 ]
