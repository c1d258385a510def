#!/bin/sh
# Installs into a fresh prefix: exactly the program and its manual page, and
# the installed program runs the dialogue. Usage: install_test.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
files=$(cd "$prefix" && find . -type f | sort)
expected="./bin/normal_area
./share/man/man1/normal_area.1"
if [ "$files" != "$expected" ]; then
  printf 'installed files:\n%s\nexpected:\n%s\n' "$files" "$expected"
  exit 1
fi

out=$(printf '1 0 2\n\n' | "$prefix/bin/normal_area")
if [ "$out" != "Enter upper bounds: Enter lower bounds: Enter step size: 0.452933" ]; then
  printf 'installed program wrote: %s\n' "$out"
  exit 1
fi
echo "install: ok"
