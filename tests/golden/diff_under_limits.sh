#!/bin/sh
# zeltdiff on files far larger than any script, under limits that a run
# reading them whole would break: an address space limit (ulimit -v) on
# sparse files of 1 GiB, and a time limit on /dev/zero, which never ends.
# Each run must stop with its message and exit code 2. Skipped (exit code
# 77) where the shell or the system lacks what a run needs; with NO_ULIMIT
# only the time limit is tried (a sanitizer's shadow memory takes more
# address space than any limit that would show the fault).
#
#   diff_under_limits.sh WORK_DIR ZELTDIFF HEX2BIN IMAGE_HEX [NO_ULIMIT]
set -u
work=$1 zeltdiff=$2 hex2bin=$3 image_hex=$4 mode=${5:-}

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
"$hex2bin" "$image_hex" small.img || exit 1
failures=0 tried=0

# expect NAME EXPECTED_STDOUT COMMAND...: the command's standard output,
# with CR LF line ends, and exit code 2.
expect() {
  name=$1 expected=$2
  shift 2
  tried=$((tried + 1))
  "$@" >out.txt 2>err.txt
  code=$?
  printf "$expected" >expected.txt
  if [ "$code" -ne 2 ] || ! cmp -s out.txt expected.txt; then
    echo "FAIL $name: exit code $code (2 expected), standard output:"
    cat out.txt
    echo "standard error:"
    cat err.txt
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

too_large='Error: Input file too large.\r\n'
limit_kib=400000

if [ "$mode" != NO_ULIMIT ] && (ulimit -v "$limit_kib") 2>/dev/null && command -v truncate >/dev/null 2>&1 &&
   truncate -s 1G sparse.img 2>/dev/null; then
  # A sparse image: one byte past the largest image tells that it is too large.
  expect sparse_image 'In "sparse.img":\r\n'"$too_large" sh -c "ulimit -v $limit_kib && exec \"\$@\"" sh \
    "$zeltdiff" small.img sparse.img
  # A sparse source is read whole as zeltmake reads it: the memory runs out.
  printf 'UNITS:\r\n' >sparse.src && truncate -s 1G sparse.src
  expect sparse_source 'In "sparse.src":\r\nError: Out of memory.\r\n' sh -c "ulimit -v $limit_kib && exec \"\$@\"" sh \
    "$zeltdiff" sparse.src small.img
  rm -f sparse.img sparse.src
else
  echo "the address space limit is not tried here"
fi

if [ -r /dev/zero ] && command -v timeout >/dev/null 2>&1; then
  expect endless_file 'In "/dev/zero":\r\n'"$too_large" timeout 10 "$zeltdiff" /dev/zero small.img
else
  echo "the time limit is not tried here"
fi

[ "$tried" -gt 0 ] || exit 77
[ "$failures" -eq 0 ]
