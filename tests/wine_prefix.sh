#!/bin/sh
# Makes the fresh Wine prefix that the Windows tests run faultdemo.exe in and
# leaves its wineserver running for them:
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
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all
key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
# What Wine starts here lives on in the background and must not hold this
# test's output open.
if ! {
  "$wineserver" -p &&
    "$wine" wineboot --init &&
    "$wine" reg add "$key" /v Debugger /t REG_SZ /d "" /f &&
    "$wine" reg add "$key" /v Auto /t REG_SZ /d 1 /f
} </dev/null >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
echo "Wine prefix ready in $prefix"
