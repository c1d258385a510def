#!/bin/sh
# Builds the Debian package and checks what it holds: the installed files
# under /usr, a valid package name, the project's version and a dependency
# line; and lintian reports no error or warning, when it is there. The
# user's own install manifest is left as it was.
# Usage: package_test.sh CPACK BUILD_DIR VERSION [LINTIAN [ARCHITECTURE]]
# ARCHITECTURE, in a cross build, is the target's; else the machine's.
set -eu
cpack=$1
build=$2
version=$3
lintian=${4:-}
architecture=${5:-$(dpkg --print-architecture)}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() {
  printf '%s\n' "$@"
  exit 1
}
# Any write changes the time stamp, even one of the same content.
manifest_state() { stat -c %y "$build/install_manifest.txt" 2>/dev/null || echo none; }
user_manifest=$(manifest_state)

log=$("$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" 2>&1) || fail "cpack failed:" "$log"
deb=$(ls "$out"/*.deb)

contents=$(dpkg-deb --contents "$deb" | awk '$NF !~ /\/$/ { print $NF }' | sort)
expected="./usr/bin/normal_area
./usr/share/doc/normal-area/changelog.gz
./usr/share/doc/normal-area/copyright
./usr/share/man/man1/normal_area.1.gz"
[ "$contents" = "$expected" ] || fail "package holds:" "$contents" "expected:" "$expected"

for field in Package Version Maintainer Description Depends; do
  [ -n "$(dpkg-deb --field "$deb" "$field")" ] || fail "package has no $field field"
done
[ "$(dpkg-deb --field "$deb" Package)" = normal-area ] || fail "package name: $(dpkg-deb --field "$deb" Package)"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] ||
  fail "package version: $(dpkg-deb --field "$deb" Version); the project is $version"
[ "$(dpkg-deb --field "$deb" Architecture)" = "$architecture" ] ||
  fail "package architecture: $(dpkg-deb --field "$deb" Architecture); the build's is $architecture"

if [ -n "$lintian" ]; then
  # Lintian warns on stderr when run as root; that is no finding.
  report=$("$lintian" "$deb" 2>/dev/null) || true
  if printf '%s\n' "$report" | grep -q '^[EW]: '; then
    fail "lintian:" "$report"
  fi
  checked="lintian: no error or warning"
else
  checked="lintian not found: skipped"
fi

[ "$(manifest_state)" = "$user_manifest" ] || fail "cpack rewrote $build/install_manifest.txt"
echo "package: ok ($(basename "$deb"); Depends: $(dpkg-deb --field "$deb" Depends); $checked)"
