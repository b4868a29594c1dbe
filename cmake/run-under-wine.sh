#!/bin/sh
# Runs a Windows program under Wine for the tests. Wine turns the command
# line and file names into the system's wide strings by the locale's
# character set; the tests hand over UTF-8, so the locale says UTF-8.
# Wine stays quiet and installs no add-ons unless the caller asks otherwise.
#
#   run-under-wine.sh PROGRAM.exe ARGS...   runs the program
#   run-under-wine.sh --start               starts Wine's server and its
#                                           background services for a run
#                                           of tests
#   run-under-wine.sh --stop                ends them
#
# Wine starts its services with the first program and keeps them while the
# server runs. Started by a test, they would inherit that test's output
# pipes and hold them open, so the test would never end: --start runs them
# ahead, away from every pipe, in a server that stays up between tests.
LC_ALL=C.UTF-8
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export LC_ALL WINEDEBUG WINEDLLOVERRIDES
wine=${ZELT_WINE:-wine}

# Wine starts with the address-space randomisation of Linux turned off.
# Its loader maps Windows' shared user data at the fixed address
# 0x7ffe0000 before anything else; wine64-preloader, which reserves that
# range first, is not installed by every distribution (Debian's wine64 8.0
# lacks it). Without it the kernel may place the loader's heap over that
# address, in about one start in 7,600, and the mapping fails: the process
# ends with exit code 1 before the program has run. setarch -R (util-linux)
# starts Wine without randomisation, so the layout is the same every time
# and the range stays free. Where setarch is missing or not allowed to
# change the personality (a restricted container), Wine starts as it is,
# with that rare failure.
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true >/dev/null 2>&1; then
  norandom="setarch $(uname -m) -R"
elif [ "$1" = --start ]; then
  echo "run-under-wine.sh: setarch -R is not available; Wine runs with address randomisation, and a start may fail now and then" >&2
  norandom=""
else
  norandom=""
fi

case "$1" in
--start)
  wineserver -p </dev/null >/dev/null 2>&1
  $norandom "$wine" wineboot --init </dev/null >/dev/null 2>&1
  exit 0 ;;
--stop)
  wineserver -k </dev/null >/dev/null 2>&1
  exit 0 ;;
esac
exec $norandom "$wine" "$@"
