#!/bin/sh
# zeltlist --names as the textconv of git log -p: a commit that puts two
# instructions into one block of the sample image shows those two lines
# and no other, where the listing by offsets renames every label behind
# them. Skipped (exit code 77) without git.
#
#   names_in_git.sh WORK_DIR ZELTLIST ZELTMAKE IMAGE
set -u
work=$1 zeltlist=$2 zeltmake=$3 image=$4
. "$(dirname "$0")/scratch_git_repo.sh"
cp "$image" units.img && git add . && git commit -qm "the units" || exit 1

# Two instructions at the start of Footman's Attack, written by hand into
# the listing by meaning, and assembled.
"$zeltlist" --names units.img >"$work/units.src" || exit 1
awk '{ print } /^Footman_Attack:\r$/ { printf "\tSOUND\r\n\tWAIT        7\r\n" }' "$work/units.src" >"$work/edited.src"
"$zeltmake" "$work/edited.src" units.img && git commit -qam "Footman sounds before his attack" || exit 1

# The lines of the commit's diff that git marks as removed or added.
changed() {
  git -c diff.zelt.textconv="$1" log -p -1 -- units.img | grep -E '^[-+]' | grep -vE '^(---|\+\+\+) '
}
changed "'$zeltlist' --names" >"$work/by_meaning.txt" || exit 1
expected=$(printf '+\tSOUND       \r\n+\tWAIT        7\r')
if [ "$(cat "$work/by_meaning.txt")" != "$expected" ]; then
  echo "FAIL git log -p with zeltlist --names as textconv shows more than the two lines:"
  cat "$work/by_meaning.txt"
  exit 1
fi
echo "ok git log -p with zeltlist --names shows the two lines"
echo "(by offsets: $(changed "'$zeltlist'" | wc -l) changed lines)"
