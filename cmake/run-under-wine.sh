#!/bin/sh
# Runs a Windows program under Wine for the tests. Wine turns the command
# line and file names into the system's wide strings by the locale's
# character set; the tests hand over UTF-8, so the locale says UTF-8.
# Wine stays quiet and installs no add-ons unless the caller asks otherwise.
LC_ALL=C.UTF-8
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export LC_ALL WINEDEBUG WINEDLLOVERRIDES
exec "${ZELT_WINE:-wine}" "$@"
