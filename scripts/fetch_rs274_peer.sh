#!/bin/sh
# Fetches the standalone G-code interpreter `rs274` (Debian's linuxcnc-uspace
# package, and the one library it lacks here) as .deb files and unpacks them
# into DIR without installing anything. The compensation test compares its
# motions with ours. Usage: fetch_rs274_peer.sh DIR
set -eu
dir=${1:?usage: fetch_rs274_peer.sh DIR}
mkdir -p "$dir/debs" "$dir/root"
cd "$dir/debs"
for pkg in linuxcnc-uspace libboost-python1.74.0; do
  ls "$pkg"_*.deb >/dev/null 2>&1 || apt-get download "$pkg" >/dev/null 2>&1
done
for deb in *.deb; do dpkg-deb -x "$deb" ../root; done
test -x ../root/usr/bin/rs274
