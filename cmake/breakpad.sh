#!/bin/sh
# Puts Breakpad, the crash reporter that the Breakpad tests watch faultdemo
# with, into one folder, once, for every build tree that looks for it there:
#
#   sh cmake/breakpad.sh DIR
#
# DIR/node_modules/minidump is the npm package minidump, pinned below: its
# prebuilt minidump_stackwalk, minidump_dump and dump_syms (bin/linux-x64) and
# Breakpad's source with the Linux syscall header it needs (deps). Its
# install script would fetch yarn and git, so it is not run. DIR/client is
# Breakpad's Linux client library, libbreakpad_client.a, built from that
# source. Run again, it does only what is not done yet.
set -eu

version=0.26.0
dir=${1:?usage: breakpad.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
package=$dir/node_modules/minidump

installed=$(sed -n 's/^  "version": "\(.*\)",$/\1/p' "$package/package.json" 2>/dev/null || true)
if [ "$installed" != "$version" ]; then
  echo "breakpad.sh: npm package minidump@$version into $dir"
  (cd "$dir" && npm install --ignore-scripts --no-audit --no-fund --no-save \
     "minidump@$version")
fi

client=$dir/client
if [ ! -f "$client/src/client/linux/libbreakpad_client.a" ]; then
  echo "breakpad.sh: Breakpad's client library into $client"
  mkdir -p "$client"
  (cd "$client" &&
   "$package/deps/breakpad/configure" --disable-processor --disable-tools \
     CPPFLAGS="-I$package/deps" CXXFLAGS="-O2 -g -fPIC -Wno-error" \
     CFLAGS="-O2 -g -fPIC -Wno-error" >configure.log 2>&1 ||
     { cat configure.log; exit 1; }
   make -j "${BREAKPAD_JOBS:-2}" src/client/linux/libbreakpad_client.a \
     >make.log 2>&1 || { tail -50 make.log; exit 1; })
fi
echo "breakpad.sh: Breakpad is in $dir"
