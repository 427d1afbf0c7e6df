#!/usr/bin/env bash
# Usage: prefix_check.sh BUILD_DIR [CMAKE]
# `cmake --install BUILD_DIR --prefix DIR` puts everything inside DIR, and
# succeeds for a user without root: run by root, the installs run as nobody
# (allowed to read every file, so that the build is readable wherever it lies,
# and to write nothing of root's). Installed with DESTDIR as well, nothing may
# land beside DESTDIR/PREFIX, and the same files as in DIR must be there.
set -euo pipefail
build=$(cd "$1" && pwd)
cmake=${2:-cmake}
work=$(mktemp -d)
chmod 755 "$work"
manifest="$build/install_manifest.txt"
finish() {
    local status=$?
    if [ -e "$work/manifest.saved" ]; then
        mv "$work/manifest.saved" "$manifest"
    elif [ "$(id -u)" = 0 ]; then
        rm -f "$manifest"
    fi
    rm -rf "$work"
    exit $status
}
trap finish EXIT

as_user=()
if [ "$(id -u)" = 0 ]; then
    id nobody >/dev/null 2>&1 || { echo "skipped: running as root, and there is no user nobody"; exit 77; }
    # The right to read is CAP_DAC_READ_SEARCH; no_setuid_fixup keeps it for
    # access(), which CMake asks whether a file is there.
    as_user=(setpriv --securebits=+no_setuid_fixup --reuid=nobody --regid="$(id -g nobody)" --clear-groups
        --inh-caps=+dac_read_search --ambient-caps=+dac_read_search)
    if ! "${as_user[@]}" true 2>/dev/null; then
        echo "skipped: running as root, and setpriv cannot start a process as nobody here"
        exit 77
    fi
    # cmake --install writes the list of what it installed into the build
    # folder, which is root's: that one file nobody may write.
    [ -e "$manifest" ] && cp -p "$manifest" "$work/manifest.saved"
    : >"$manifest"
    chown nobody "$manifest"
    chown nobody "$work"
fi
fail() { echo "prefix_check: $*" >&2; exit 1; }
listing() { (cd "$1" && find . ! -type d | sed 's|^\./||' | sort); }

prefix="$work/prefix"
"${as_user[@]}" "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install --prefix $prefix failed as $("${as_user[@]}" id -un)"; }
listing "$prefix" >"$work/in-prefix"

# A prefix that does not exist, below DESTDIR: what lands elsewhere there
# went outside the prefix.
"${as_user[@]}" env DESTDIR="$work/stage" "$cmake" --install "$build" --prefix /opt/matchkey-prefix-check \
    >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "the install with DESTDIR failed"; }
outside=$(cd "$work/stage" && find . ! -type d ! -path './opt/matchkey-prefix-check/*')
[ -z "$outside" ] || fail "installed outside the prefix:"$'\n'"$outside"
diff "$work/in-prefix" <(listing "$work/stage/opt/matchkey-prefix-check") >&2 ||
    fail "the installs into $prefix (<) and below DESTDIR (>) differ"

# What the build made is in the prefix, each part where its users look.
expect() { grep -qx "$1" "$work/in-prefix" || fail "no $1 in the prefix; it holds:"$'\n'"$(cat "$work/in-prefix")"; }
expect bin/matchkey
expect 'include/matchkey/matchkey/address_key.h'
expect 'lib/cmake/matchkey/matchkeyConfig.cmake'
if [ -e "$build/postgres/matchkey.so" ]; then
    expect 'lib/postgresql/[0-9]*/lib/matchkey\.so'
    expect 'share/postgresql/[0-9]*/extension/matchkey\.control'
fi
if compgen -G "$build/python/matchkey/_core*.so" >/dev/null; then
    expect 'lib/python3\.[0-9]*/site-packages/matchkey/__init__\.py'
fi
"$prefix/bin/matchkey" --version >/dev/null || fail "the installed matchkey does not run"
echo "prefix_check: $(wc -l <"$work/in-prefix") files, all inside the prefix"
