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

case "$1" in
--start)
  wineserver -p </dev/null >/dev/null 2>&1
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
  exit 0 ;;
--stop)
  wineserver -k </dev/null >/dev/null 2>&1
  exit 0 ;;
esac
exec "$wine" "$@"
