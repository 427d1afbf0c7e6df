#!/usr/bin/env bash
# Usage (as root): tools/package-check.sh STAGE
# Builds the Debian package (./dev package, in BUILD_DIR), checks that it holds
# exactly what `cmake --install` put into STAGE (DESTDIR=STAGE, prefix /usr),
# that each part lies where Debian's users look (the Python package in
# /usr/lib/python3/dist-packages, the PostgreSQL extension where the server
# loads it, no test fixture among the headers), that it suggests each package
# once and that its copyright file names the licence; installs it with
# apt-get, tries the installed programs, manual pages, Python package, CMake
# package and pkg-config files, and removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."
stage=$(cd "$1" && pwd)
build_dir=${BUILD_DIR:-build}
work=$(mktemp -d)
installed=""
finish() {
    local status=$?
    if [ -n "$installed" ]; then
        apt-get remove -y -q --purge matchkey >/dev/null || status=1
    fi
    rm -rf "$work"
    exit $status
}
trap finish EXIT

deb=$(./dev package | tail -1)
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
echo "package: $(basename "$deb")"

echo "package: holds what cmake --install installs"
(cd "$stage" && find . ! -type d | sed 's|^\.||' | sort) >"$work/installed"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\.||' | sort >"$work/packed"
if ! diff "$work/installed" "$work/packed" >"$work/differ"; then
    echo "package: differs from the install (< installed only, > packed only):" >&2
    cat "$work/differ" >&2
    exit 1
fi

# Where each part's users look, and what a package must say of itself.
fault() { echo "package: $*" >&2; exit 1; }
packed_headers=$(grep '^/usr/include/' "$work/packed" || true)
[ -n "$packed_headers" ] || fault "holds no headers"
test_headers=$(cd "$stage" && echo "$packed_headers" | sed 's|^/||' | xargs grep -lE '^#include *<(gtest|gmock)/' || true)
[ -z "$test_headers" ] || fault "ships test fixtures as headers (they include GoogleTest): $test_headers"
python_init=$(grep '/matchkey/__init__\.py$' "$work/packed" || true)
if [ -n "$python_init" ] && [ "$python_init" != /usr/lib/python3/dist-packages/matchkey/__init__.py ]; then
    fault "holds the Python package in $(dirname "$(dirname "$python_init")"), not /usr/lib/python3/dist-packages"
fi
extension=$(grep '/matchkey\.so$' "$work/packed" || true)
pg_config=$(sed -n 's/^PG_CONFIG:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
if [ -n "$extension" ] && [ -n "$pg_config" ] && [ "$extension" != "$("$pg_config" --pkglibdir)/matchkey.so" ]; then
    fault "holds the PostgreSQL extension as $extension, not in $("$pg_config" --pkglibdir)"
fi
suggests=$(dpkg-deb -f "$deb" Suggests | tr ',' '\n' | awk '{ print $1 }' | sed '/^$/d')
twice=$(echo "$suggests" | sort | uniq -d)
[ -z "$twice" ] || fault "suggests $(echo $twice) more than once: $(dpkg-deb -f "$deb" Suggests)"
if [ -n "$python_init" ] && ! echo "$suggests" | grep -qx python3; then
    fault "holds the Python package but does not suggest python3"
fi
grep -qx 'License: Apache-2.0' "$stage/usr/share/doc/matchkey/copyright" 2>/dev/null ||
    fault "has no /usr/share/doc/matchkey/copyright naming the licence Apache-2.0"
echo "package: headers, Python package, extension, Suggests and copyright as Debian has them"

echo "package: apt-get install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log" >&2
    exit 1
}
installed=yes

version=$(dpkg-deb -f "$deb" Version)
[ "$(/usr/bin/matchkey --version)" = "matchkey $version" ] || {
    echo "package: matchkey --version says $(/usr/bin/matchkey --version), the package is $version" >&2
    exit 1
}
for page in matchkey addrkey namekey; do
    [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1" ] || {
        echo "package: man -w $page finds $(man -w "$page" 2>&1)" >&2
        exit 1
    }
done
echo "package: matchkey --version and man -w matchkey addrkey namekey"

# Two spellings of one address and another address: groups of 2 and 1.
list=$'line1,line2,city,state,zip\n123 Main St.,Apt 4B,Springfield,IL,12345\n123 MAIN ST,APT 4B,SPRINGFIELD,IL,12345\n9 Elm Rd,,Dayton,OH,45402\n'
keyed=$(printf '%s' "$list" | (cd / && matchkey dupes address))
expected=$(printf '%s' "$list" | "$build_dir/apps/matchkey/matchkey" dupes address)
if [ "$keyed" != "$expected" ] || [ "$(echo "$keyed" | cut -d, -f12 | tail -n +2 | tr '\n' ' ')" != "2 2 1 " ]; then
    echo "package: the installed matchkey keyed the list as:" >&2
    echo "$keyed" >&2
    exit 1
fi
echo "package: the installed matchkey keys a list"

if [ -n "$python_init" ]; then
    name_key=$(cd / && /usr/bin/python3 -c 'import matchkey; print(matchkey.name_key("Mr. John Q. Public Jr.").hex)')
    [ "$name_key" = 3134322020323520205100 ] || {
        echo "package: the installed Python package keys Mr. John Q. Public Jr. as '$name_key'" >&2
        exit 1
    }
    echo "package: the installed Python package keys a name"
fi

tests/consumer/check.sh /usr "$work/consumer"

apt-get remove -y -q --purge matchkey >/dev/null
installed=""
if [ -e /usr/bin/matchkey ] || [ -e /usr/include/matchkey ] || dpkg -s matchkey >/dev/null 2>&1; then
    echo "package: files of matchkey are left after removing it" >&2
    exit 1
fi
echo "package: removed"
