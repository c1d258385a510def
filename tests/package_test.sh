#!/bin/sh
# Builds the Debian package and checks what it holds: the program and its
# manual page, a valid package name and a dependency line.
# Usage: package_test.sh CPACK BUILD_DIR
set -eu
cpack=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/*.deb)

contents=$(dpkg-deb --contents "$deb" | awk '$NF !~ /\/$/ { print $NF }' | sort)
expected="./usr/bin/normal_area
./usr/share/man/man1/normal_area.1"
if [ "$contents" != "$expected" ]; then
  printf 'package holds:\n%s\nexpected:\n%s\n' "$contents" "$expected"
  exit 1
fi

for field in Package Version Maintainer Description Depends; do
  value=$(dpkg-deb --field "$deb" "$field")
  if [ -z "$value" ]; then
    echo "package has no $field field"
    exit 1
  fi
done
[ "$(dpkg-deb --field "$deb" Package)" = normal-area ]
[ "$(dpkg-deb --field "$deb" Version)" = 1.1.0 ]
echo "package: ok ($(basename "$deb"); Depends: $(dpkg-deb --field "$deb" Depends))"
