#!/bin/sh
# Builds the Debian package trawlex_<version>_<arch>.deb from the built program:
#   sh packaging/deb/make_deb.sh <build dir> <output dir>
# The files are those of `make install` with PREFIX=/usr, laid out as Debian does (stripped
# binary, gzipped man page and README, copyright and changelog in the doc folder); Depends
# comes from dpkg-shlibdeps, from the shared libraries the binary needs.
set -eu
build=${1:-build}
out=${2:-.}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
umask 022

for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "make_deb: $tool is missing (Debian package dpkg-dev)" >&2
    exit 1
  }
done

version=$(sed -n 's/^project(trawlex VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
[ -n "$version" ] || { echo "make_deb: no version in CMakeLists.txt" >&2; exit 1; }
arch=$(dpkg --print-architecture)

# dpkg-shlibdeps expects the package tree as debian/<package> beside a debian/control.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/debian/trawlex
mkdir -p "$root"
chmod 0755 "$root"
printf 'Source: trawlex\n\nPackage: trawlex\nArchitecture: any\n' >"$stage/debian/control"

make -C "$top" --no-print-directory install BUILD="$build" PREFIX=/usr DESTDIR="$root" >/dev/null
doc=$root/usr/share/doc/trawlex
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/trawlex"
gzip -9n "$root/usr/share/man/man1/trawlex.1"
gzip -9n "$doc/README.md"
rm "$doc/LICENSE"  # Debian keeps the license in the copyright file
install -m 0644 "$here/copyright" "$doc/copyright"
sed "s/@VERSION@/$version/" "$here/changelog.in" | gzip -9n >"$doc/changelog.Debian.gz"
chmod 0644 "$doc/changelog.Debian.gz"

size=$(du -sk "$root" | cut -f1)
mkdir -p "$root/DEBIAN"  # tells dpkg-shlibdeps where the package tree starts
depends=$(cd "$stage" && dpkg-shlibdeps -O debian/trawlex/usr/bin/trawlex |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "make_deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@DEPENDS@/$depends/" \
  -e "s/@SIZE@/$size/" "$here/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out"
deb=$out/trawlex_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
