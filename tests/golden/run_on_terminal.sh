#!/bin/sh
# Runs one program with standard output on a terminal and standard error
# into a file, then compares standard error byte for byte with what the
# case expects, and the exit code. The terminal is a pseudo-terminal made
# by util-linux script or, without it, by Python's pty module; with
# neither the case is skipped (exit code 77).
#
#   run_on_terminal.sh WORK_DIR EXIT EXPECTED_STDERR SHOWN INPUT PROGRAM ARGS...
#
#   WORK_DIR         scratch folder of the case, emptied first; the program
#                    runs in it
#   EXIT             expected exit code
#   EXPECTED_STDERR  file with the expected standard error; "-": nothing
#   SHOWN            a text the terminal must show; "-": not checked
#   INPUT            a file copied into WORK_DIR as "input"; "-": none
set -u
work=$1 expected_exit=$2 expected_err=$3 shown=$4 input=$5
shift 5

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
if [ "$input" != - ]; then
  cp "$input" input || exit 1
fi
: >no-input

# The command line for a shell, every word quoted.
quote() {
  printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}
line=""
for word in "$@"; do
  line="$line $(quote "$word")"
done
line="$line 2>stderr"

if command -v script >/dev/null 2>&1 && script --version 2>/dev/null | grep -q util-linux; then
  # -e: the exit code of the command; the terminal's text goes to a file.
  script -qec "$line" terminal.txt <no-input >script.out 2>&1
  exit_code=$?
elif command -v python3 >/dev/null 2>&1; then
  python3 - "$line" <<'EOF'
import os, pty, subprocess, sys
master, slave = pty.openpty()
child = subprocess.Popen(["sh", "-c", sys.argv[1]], stdin=slave, stdout=slave, close_fds=True)
os.close(slave)
shown = b""
while True:
    try:
        piece = os.read(master, 4096)
    except OSError:  # the terminal closed with the program's end
        break
    if not piece:
        break
    shown += piece
with open("terminal.txt", "wb") as text:
    text.write(shown)
sys.exit(child.wait())
EOF
  exit_code=$?
else
  echo "skipped: neither util-linux script nor python3 is at hand to make a terminal"
  exit 77
fi

failed=0
if [ "$exit_code" != "$expected_exit" ]; then
  echo "exit code $exit_code, expected $expected_exit"
  failed=1
fi
if [ "$expected_err" != - ]; then
  if ! cmp -s "$expected_err" stderr; then
    echo "standard error differs from $expected_err; it holds:"
    od -c stderr
    failed=1
  fi
elif [ -s stderr ]; then
  echo "standard error should be empty; it holds:"
  od -c stderr
  failed=1
fi
if [ "$shown" != - ] && ! grep -qF -- "$shown" terminal.txt; then
  echo "the terminal did not show: $shown; it shows:"
  cat terminal.txt
  failed=1
fi
exit $failed
