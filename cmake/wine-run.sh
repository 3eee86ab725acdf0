#!/bin/sh
# Runs a Windows program under Wine in a prefix of the build tree: the
# cross-compiling emulator of the Windows builds, so ctest, the tests'
# discovery and anyone else run the build's programs the same way.
#   wine-run.sh PREFIX PROGRAM [ARGUMENT...]
# The program's exit status, standard streams and arguments pass through
# untouched. The first run makes the prefix (4-6 s); every run makes sure a
# wineserver that outlives its clients serves it, so that a run takes
# 0.05 s instead of 0.5 s. Both under a lock: parallel runs (ctest -j) would
# otherwise race to make the prefix or each start a server of their own.
# The server goes away by itself once no program has run for a while.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# Seconds the server stays after its last client, long enough to bridge the
# gaps between tests, short enough to go away by itself after a run.
keep_seconds=120
mkdir -p "$prefix"
# A new server is warmed up at once by a program that starts the prefix's
# own processes (services, devices): they run as long as the server does
# and keep the standard streams they were started with, so they must not
# get a caller's, or a caller reading the program's output to its end would
# wait for them. Nor may anything that outlives this script inherit the
# lock (fd 9), or it would stay taken.
(
  flock 9
  # Returns at once: 0 when it started the server in the background, 2 when
  # one serves the prefix already.
  if wineserver -p"$keep_seconds" </dev/null >/dev/null 2>&1 9>&- || [ ! -f "$prefix/system.reg" ]; then
    # The first run also makes the prefix, and says so on standard error.
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"
exec wine "$@"
