#!/bin/sh
# Installs into a fresh prefix: exactly the program, its manual page and its
# documentation, the installed program runs the dialogue, and the uninstall
# script removes all of it and the folders the install created, and nothing
# else. The user's own install manifest and folder record are left as they
# were.
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR VERSION [EMULATOR]
# EMULATOR, in a cross build, runs the installed program.
set -eu
cmake=$1
build=$2
source=$3
version=$4
emulator=${5:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix" "$prefix.list"' EXIT
fail() {
  printf '%s\n' "$@"
  exit 1
}
# Any write changes the time stamp, even one of the same content.
state() { stat -c %y "$build/$1" 2>/dev/null || echo none; }
user_manifest=$(state install_manifest.txt)
user_folders=$(state install_folders.txt)
record=$build/install_folders_normal_area.txt
install() { "$cmake" --install "$build" --prefix "$prefix" --component normal_area >/dev/null; }
# The files the install put there, as the manifest lists them.
uninstall() {
  "$cmake" -DMANIFEST="$prefix.list" -DFOLDERS="$record" -P "$source/cmake/uninstall.cmake" >/dev/null
}
everything() { (cd "$prefix" && find . | sort | tr '\n' ' '); }

install
files=$(cd "$prefix" && find . -type f | sort)
expected="./bin/normal_area
./share/doc/normal-area/changelog.gz
./share/doc/normal-area/copyright
./share/man/man1/normal_area.1.gz"
[ "$files" = "$expected" ] || fail "installed files:" "$files" "expected:" "$expected"
(cd "$prefix" && find "$PWD" -type f) > "$prefix.list"

# gzip -9n: no name, no time stamp (bytes 4 to 7 zero), best compression.
for gz in share/man/man1/normal_area.1.gz share/doc/normal-area/changelog.gz; do
  header=$(od -An -tx1 -N9 "$prefix/$gz" | tr -d ' \n')
  [ "$header" = 1f8b08000000000002 ] || fail "$gz: gzip header $header, not that of gzip -9n"
done

# The release is the project's version in the changelog and the manual page.
entry=$(gzip -dc "$prefix/share/doc/normal-area/changelog.gz" | head -n 1)
case $entry in
"normal-area ($version) "*) ;;
*) fail "newest changelog entry: $entry; the project is $version" ;;
esac
title=$(gzip -dc "$prefix/share/man/man1/normal_area.1.gz" | head -n 1)
case $title in
*"\"normal_area $version\""*) ;;
*) fail "manual page title: $title; the project is $version" ;;
esac

# The copyright file holds the text of LICENSE after its copyright line, each
# line indented by one space, a blank line written " .".
copyright=$prefix/share/doc/normal-area/copyright
grep -qx 'Copyright: 2026 the normal_area developers' "$copyright" || fail "copyright file: no copyright line"
licence=$(sed '1,/^Copyright/d' "$source/LICENSE" | sed '1d; s/^/ /; s/^ $/ ./')
text=$(sed '1,/^License: /d' "$copyright")
[ "$text" = "$licence" ] || fail "copyright file's licence text is not that of LICENSE:" "$text"

# shellcheck disable=SC2086 # the emulator's words, split
out=$(printf '1 0 2\n\n' | $emulator "$prefix/bin/normal_area")
[ "$out" = "Enter upper bounds: Enter lower bounds: Enter step size: 0.452933" ] ||
  fail "installed program wrote: $out"

# Installed again over the first: the folders are still the first's. Then
# all of it goes, the folders it created with it; the prefix was there.
install
uninstall
[ "$(everything)" = ". " ] || fail "left after uninstall of a fresh prefix: $(everything)"

# A folder that was there before stays, although empty; so does one that the
# install created but that now holds a file of other software.
mkdir "$prefix/bin"
install
touch "$prefix/share/man/man1/other.1"
uninstall
left=$(everything)
[ "$left" = ". ./bin ./share ./share/man ./share/man/man1 ./share/man/man1/other.1 " ] ||
  fail "left after uninstall: $left"

[ "$(state install_manifest.txt)" = "$user_manifest" ] || fail "the install rewrote $build/install_manifest.txt"
[ "$(state install_folders.txt)" = "$user_folders" ] || fail "the install rewrote $build/install_folders.txt"
echo "install: ok"
