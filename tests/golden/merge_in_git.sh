#!/bin/sh
# zeltmerge as git's merge driver (merge.zelt.driver with "*.img merge=zelt"
# and "*.src merge=zelt") in a real repository: two branches that change
# different units of an image and of a source merge cleanly through git
# merge; two that change one instruction apart leave a source with the
# markers that zeltmake refuses, and an image as ours was, with the
# conflicted source beside it. Skipped (exit code 77) without git.
#
#   merge_in_git.sh WORK_DIR ZELTMERGE ZELTLIST ZELTMAKE ZELTDIFF HEX2BIN BASE_HEX
set -u
work=$1 zeltmerge=$2 zeltlist=$3 zeltmake=$4 zeltdiff=$5 hex2bin=$6 base_hex=$7
out=$work/out.txt  # outside the repository
command -v git >/dev/null 2>&1 || { echo "skipped: no git"; exit 77; }

rm -rf "$work" && mkdir -p "$work/repo" "$work/made" && cd "$work/repo" || exit 1
export HOME="$work" GIT_CONFIG_NOSYSTEM=1 GIT_PAGER=cat PAGER=cat
unset GIT_DIR GIT_WORK_TREE
git init -q -b main . && git config user.name tester && git config user.email tester@example.invalid || exit 1
git config merge.zelt.name "unit scripts by what they do" &&
  git config merge.zelt.driver "'$zeltmerge' --git %O %A %B %L %P" || exit 1
printf '*.img merge=zelt\n*.src merge=zelt\n' >.gitattributes

# The sides: the Move loop's WAIT of units 105..109 changed to 11 or 12,
# and the Die event of units 0..104 led to the second global event's code.
made=$work/made
"$hex2bin" "$base_hex" "$made/base.img" && "$zeltlist" "$made/base.img" >"$made/base.src" || exit 1
sed '0,/WAIT        10/s//WAIT        11/' "$made/base.src" >"$made/wait_11.src"
sed '0,/WAIT        10/s//WAIT        12/' "$made/base.src" >"$made/wait_12.src"
sed '0,/E1\tEvent_013C/s//E1\tGlobal_0151/' "$made/base.src" >"$made/die.src"
sed '0,/E1\tEvent_013C/s//E1\tGlobal_0151/' "$made/wait_11.src" >"$made/both.src"
for name in wait_11 wait_12 die both; do "$zeltmake" "$made/$name.src" "$made/$name.img" || exit 1; done

failures=0
check() {  # name, then whether it held
  if [ "$2" != yes ]; then
    echo "FAIL $1"
    cat "$out"
    failures=$((failures + 1))
  else
    echo "ok $1"
  fi
}

# Commits the base, a branch "mine" with `ours` and "other" with `theirs`
# of both files, and merges other into mine.
merge_branches() {  # ours, theirs
  git checkout -q main 2>/dev/null
  cp "$made/base.img" units.img && cp "$made/base.src" units.src && git add . && git commit -qm base || exit 1
  git checkout -q -b mine && cp "$made/$1.img" units.img && cp "$made/$1.src" units.src && git commit -qam "$1" || exit 1
  git checkout -q -b other main && cp "$made/$2.img" units.img && cp "$made/$2.src" units.src && git commit -qam "$2" || exit 1
  git checkout -q mine && git merge -q --no-edit other >"$out" 2>&1
}

# Different units: a clean merge, whose image and source say both changes.
merge_branches wait_11 die
code=$?
[ "$code" -eq 0 ] && "$zeltdiff" units.img "$made/both.img" >>"$out" 2>&1 &&
  "$zeltdiff" units.src "$made/both.img" >>"$out" 2>&1 && held=yes || held=no
check "branches changing different units merge cleanly" "$held"

# The same instruction: the merge stops; the source holds the markers,
# which zeltmake refuses; the image is ours, its source beside it.
rm -rf .git .gitattributes units.img units.src && git init -q -b main . && git config user.name tester &&
  git config user.email tester@example.invalid && git config merge.zelt.driver "'$zeltmerge' --git %O %A %B %L %P" || exit 1
printf '*.img merge=zelt\n*.src merge=zelt\n' >.gitattributes
merge_branches wait_11 wait_12
code=$?
grep -q '^<<<<<<< OURS' units.src && grep -q '^>>>>>>> THEIRS' units.src && held=yes || held=no
[ "$code" -ne 0 ] || held=no
check "a conflict leaves its markers in the source" "$held"
"$zeltmake" units.src "$work/resolved.img" >"$out" 2>&1
[ $? -eq 1 ] && grep -q "^Error: a merge conflict is not resolved." "$out" && held=yes || held=no
check "zeltmake refuses the conflicted source" "$held"
# Theirs kept in every conflict, the rest and the markers deleted: the
# source assembles to theirs.
awk '/^<<<<<<< /{skip=1; next} /^=======/{skip=0; next} /^>>>>>>> /{next} !skip' units.src >"$work/theirs_kept.src"
"$zeltmake" "$work/theirs_kept.src" "$work/theirs_kept.img" >"$out" 2>&1 &&
  "$zeltdiff" "$work/theirs_kept.img" "$made/wait_12.img" >>"$out" 2>&1 && held=yes || held=no
check "a conflict resolved by keeping one side assembles" "$held"
cmp -s units.img "$made/wait_11.img" && grep -q '^<<<<<<< OURS' units.img.conflict.src && held=yes || held=no
check "a conflicted image keeps ours, its source beside it" "$held"

[ "$failures" -eq 0 ]
