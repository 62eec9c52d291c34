#!/bin/sh
# Makes a fresh Wine prefix that the Windows tests run faultdemo.exe in and
# leaves its wineserver running for them, for up to two minutes after its
# last client has gone, or until `wineserver -k` stops it:
#   wine_prefix.sh WINE64 PREFIX [none|winedbg|minidump]
# What the prefix does with an unhandled exception (AeDebug, Auto is 1):
# - none (the default): no crash debugger (Debugger is empty). The process
#   ends at once with its exception code, as on a Windows without a crash
#   reporter, instead of going to winedbg, which lets the process run on for
#   as long as it takes to attach.
# - winedbg: Wine's own, as a new prefix has it: `winedbg --auto`, which
#   prints its crash report.
# - minidump: `winedbg --minidump`, which writes a minidump to the Windows
#   path in the crashing process's environment variable FAULTDEMO_MINIDUMP.
set -eu
wine=$1
prefix=$2
debugger=${3:-none}
wineserver=$(dirname "$wine")/wineserver
log=$prefix.log
export WINEPREFIX="$prefix" WINEDEBUG=-all
# A server still running for an earlier prefix here would outlive it.
if [ -d "$prefix" ]; then
  "$wineserver" -k 2>/dev/null || true
fi
rm -rf "$prefix"
mkdir -p "$prefix"
key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
# What Wine starts here lives on in the background and must not hold this
# test's output open.
aedebug() {
  case $debugger in
  none) "$wine" reg add "$key" /v Debugger /t REG_SZ /d "" /f ;;
  winedbg) "$wine" reg query "$key" /v Debugger | grep 'winedbg --auto %ld %ld' ;;
  minidump)
    "$wine" reg add "$key" /v Debugger /t REG_EXPAND_SZ \
      /d 'winedbg --minidump %FAULTDEMO_MINIDUMP% %ld %ld' /f ;;
  *)
    echo "unknown crash debugger: $debugger"
    return 1
    ;;
  esac
}
make_prefix() {
  "$wineserver" -p120 &&
    "$wine" wineboot --init &&
    aedebug &&
    "$wine" reg add "$key" /v Auto /t REG_SZ /d 1 /f
}
# On a loaded machine wineboot now and then leaves a prefix whose registry
# refuses the next change: such a prefix is made again, twice at most.
tries=0
until make_prefix </dev/null >"$log" 2>&1; do
  tries=$((tries + 1))
  if [ $tries -ge 3 ]; then
    cat "$log"
    exit 1
  fi
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
  mkdir -p "$prefix"
done
echo "Wine prefix ready in $prefix"
