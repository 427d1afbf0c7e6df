#!/usr/bin/env bash
# Usage (as root): tools/fresh-machine-check.sh [REVISION [REPOSITORY]]
# Tries the quick start on a fresh Debian 12 machine: makes a minimal bookworm
# root with only git (mmdebstrap), clones the repository into it, and inside
# it (a chroot with /proc, /dev and /dev/pts mounted) checks that
#   - as a user without root or sudo, ./dev names the command to run and fails;
#   - as root, ./dev test installs what it needs and every test passes;
#   - as a user with sudo, once a package is gone again (scdoc): a build with
#     MATCHKEY_SETUP=0 does without it, the next ./dev build installs it
#     through sudo and configures again, so the manual pages are built;
#   - ./dev addrkey shows its form on a terminal (in tmux).
# Prints the time of each step. REVISION (a branch or a commit) defaults to
# the checked-out commit, REPOSITORY to this one; what is not committed is not
# tried. MATCHKEY_KEEP_ROOT=1 keeps the root afterwards. Where this machine
# cannot mount (an unprivileged container), it says so and exits 77.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
repository=${2:-$here}
commit=$(git -C "$repository" rev-parse --verify "${1:-HEAD}^{commit}")
[ "$(id -u)" = 0 ] || { echo "fresh-machine-check: run it as root" >&2; exit 1; }
probe=$(mktemp -d)
if ! mount -t tmpfs probe "$probe" 2>/dev/null; then
    rmdir "$probe"
    echo "fresh-machine-check: skipped: this machine does not let root mount (a container?)"
    exit 77
fi
umount "$probe"
rmdir "$probe"

mirror=$(sed -n 's/^URIs: *//p; s/^deb  *\(\[[^]]*\] *\)\{0,1\}\(http[^ ]*debian\/\{0,1\}\) .*/\2/p' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -m1 '/debian/\{0,1\}$' || true)
mirror=${mirror:-http://deb.debian.org/debian}

root=$(mktemp -d /tmp/fresh-root.XXXXXX)
mounted=()
finish() {
    local status=$?
    # Whatever the chroot still runs goes first, then the mounts, innermost first.
    if [ -d "$root/proc" ]; then
        for p in /proc/[0-9]*; do
            [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null
        done
    fi
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}" || echo "fresh-machine-check: could not unmount ${mounted[i]}" >&2
    done
    if [ "${MATCHKEY_KEEP_ROOT:-0}" = 1 ]; then
        echo "fresh-machine-check: the root stays in $root"
    else
        rm -rf --one-file-system "$root"
    fi
    exit $status
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

step_start=0
step() { step_start=$(date +%s); echo "== $*"; }
took() { echo "   took $(($(date +%s) - step_start)) s"; }
in_root() { chroot "$root" /usr/bin/env -i HOME=/root TERM=xterm PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }

step "a minimal bookworm root with git (mirror $mirror)"
mmdebstrap --quiet --variant=minbase --include=git,ca-certificates bookworm "$root" "$mirror"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The root shares this machine's network: packages installed into it (the
# PostgreSQL server) must not start services there.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
took

for m in proc dev dev/pts; do
    case $m in
        proc) mount -t proc proc "$root/proc" ;;
        *) mount --bind "/$m" "$root/$m" ;;
    esac
    mounted+=("$root/$m")
done

step "clone $repository ($commit)"
clone() { git clone --quiet --no-local --no-checkout "$repository" "$1" && git -C "$1" checkout --quiet "$commit"; }
clone "$root/root/matchkey"
in_root useradd --create-home newuser
clone "$root/home/newuser/matchkey"
in_root chown -R newuser: /home/newuser/matchkey
took

step "as a user without root or sudo: ./dev test names the command and fails"
if in_root su newuser -c 'cd ~/matchkey && ./dev test' >"$root/tmp/user.log" 2>&1; then
    cat "$root/tmp/user.log"
    echo "fresh-machine-check: ./dev test succeeded without the packages" >&2
    exit 1
fi
cat "$root/tmp/user.log"
grep -q 'apt-get update && apt-get' "$root/tmp/user.log"
took

step "as root: ./dev test"
# Each line of the log starts with the seconds since the start, to tell the
# set-up, the build and the tests apart.
elapsed() { while IFS= read -r line; do printf '%4d %s\n' $(($(date +%s) - step_start)) "$line"; done; }
status=0
in_root sh -c 'cd /root/matchkey && ./dev test' </dev/null 2>&1 | elapsed >"$root/tmp/test.log" || status=$?
if [ "$status" != 0 ]; then
    tail -60 "$root/tmp/test.log"
    echo "fresh-machine-check: ./dev test failed" >&2
    exit 1
fi
grep -vE '^ *[0-9]+ +(Start +)?[0-9]+(/[0-9]+ Test +#|:)|^ *[0-9]+ *$' "$root/tmp/test.log" | tail -6
# apt-get's output ends with the set-up; configure and build are quiet; ctest's
# output begins with the tests.
awk '/Internal ctest|Test project/ && !tests { tests = $1; setup = last }
     { last = $1 }
     END { printf "   set-up %d s, configure and build %d s, tests %d s\n", setup, tests - setup, last - tests }' \
    "$root/tmp/test.log"
took

step "as a user with sudo: a package that went missing comes back and the build is configured again"
in_root apt-get install -y -q --no-install-recommends sudo >/dev/null 2>&1
echo 'newuser ALL=(ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/newuser"
chmod 440 "$root/etc/sudoers.d/newuser"
in_root apt-get remove -y -q scdoc >/dev/null
as_user() { in_root su newuser -c "cd ~/matchkey && $1" </dev/null; }
as_user 'MATCHKEY_SETUP=0 ./dev build' 2>&1 | grep -i 'scdoc' || true
[ ! -e "$root/home/newuser/matchkey/build/man/matchkey.1" ]
as_user './dev build' 2>&1 | grep '^dev:'
in_root dpkg-query -W scdoc >/dev/null
[ -e "$root/home/newuser/matchkey/build/man/matchkey.1" ] ||
    { echo "fresh-machine-check: no manual page after scdoc came back" >&2; exit 1; }
echo "   the manual pages are built"
took

step "./dev addrkey shows its form on a terminal"
in_root tmux -L fresh -f /dev/null new-session -d -x 80 -y 25 'cd /root/matchkey && ./dev addrkey'
shown=""
for _ in $(seq 100); do
    screen=$(in_root tmux -L fresh capture-pane -p 2>/dev/null || true)
    if grep -q 'Address:' <<<"$screen" && grep -q 'Zip:' <<<"$screen"; then shown=yes; break; fi
    sleep 0.1
done
echo "$screen" | sed '/^$/d'
in_root tmux -L fresh kill-server 2>/dev/null || true
[ -n "$shown" ] || { echo "fresh-machine-check: the form did not appear" >&2; exit 1; }
took
echo "fresh-machine-check: passed"
