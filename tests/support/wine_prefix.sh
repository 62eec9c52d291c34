#!/bin/sh
# Makes the fresh Wine prefix that the Windows tests run faultdemo.exe in and
# leaves its wineserver running for them, for up to two minutes after its
# last client has gone, or until `wineserver -k` stops it:
#   wine_prefix.sh WINE64 PREFIX
# The prefix has no crash debugger (AeDebug's Debugger is empty, Auto is 1):
# an unhandled exception then ends the process at once with its exception
# code, as on a Windows without a crash reporter, instead of going to
# winedbg, which lets the process run on for as long as it takes to attach.
set -eu
wine=$1
prefix=$2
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
if ! {
  "$wineserver" -p120 &&
    "$wine" wineboot --init &&
    "$wine" reg add "$key" /v Debugger /t REG_SZ /d "" /f &&
    "$wine" reg add "$key" /v Auto /t REG_SZ /d 1 /f
} </dev/null >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
echo "Wine prefix ready in $prefix"
