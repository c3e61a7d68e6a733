#!/usr/bin/env bash
# Runs what CI runs (.ci/run: the README's test command, then the Windows and
# the sanitized tests) on a fresh Debian 12 machine: a minimal root made with
# debootstrap from Debian's own packages, into which only the project's own
# scripts install anything. A package installed by hand on the developer's
# machine cannot hide a missing install step there.
#
# Usage (as root): tools/fresh_machine_check.sh [--keep]
#   --keep   leave the root in place afterwards (its path is printed)
#
# The pristine base root is made once and kept as a tarball in
# /var/tmp/cinderveil-fresh-base.tar (about 3 minutes to make); every run
# unpacks a new copy of it, clones the committed HEAD of this repository into
# it and runs .ci/run there with no display and no sound card. It takes
# several minutes (the packages are installed anew each time) and is not part
# of CI: run it after any change to what the project installs or needs.
# The whole output is kept in /var/tmp/cinderveil-fresh-check.log.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
keep=false
[[ "${1:-}" == "--keep" ]] && keep=true

if [[ $(id -u) -ne 0 ]]; then
  echo "fresh_machine_check: run as root (debootstrap and chroot need it)" >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null; then
  apt-get install -y -qq --no-install-recommends debootstrap >/dev/null 2>&1 ||
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends debootstrap >/dev/null; }
fi

# The same archive this machine installs from.
mirror=$(awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}

base=/var/tmp/cinderveil-fresh-base.tar
if [[ ! -s $base ]]; then
  echo "making the base root (Debian 12, minbase) from $mirror ..."
  staging=$(mktemp -d /var/tmp/cinderveil-base.XXXXXX)
  debootstrap --variant=minbase bookworm "$staging" "$mirror" >"$staging.log" 2>&1 ||
    { tail -n 20 "$staging.log" >&2; rm -rf "$staging"; exit 1; }
  tar -C "$staging" -cf "$base.part" . && mv "$base.part" "$base"
  rm -rf "$staging" "$staging.log"
fi

root=$(mktemp -d /var/tmp/cinderveil-fresh.XXXXXX)
mounts=()
cleanup() {
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
  if $keep; then echo "the root stays in $root"; else rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT
tar -C "$root" -xf "$base"

# Package sources and name resolution as on this machine.
if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
  rm -f "$root/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The network's trust as on this machine: the certificate authorities it adds
# to Debian's (a proxy on the way may sign with them), which npm reads
# through NODE_EXTRA_CA_CERTS as it does here.
extra_ca=()
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  cat /usr/local/share/ca-certificates/*.crt >"$root/usr/local/share/ca-certificates/this-machine.pem"
  extra_ca=(NODE_EXTRA_CA_CERTS=/usr/local/share/ca-certificates/this-machine.pem)
fi

mount_in() {  # mount_in TARGET MOUNT-ARGS...
  mkdir -p "$root$1"
  mount "${@:2}" "$root$1"
  mounts+=("$root$1")
}
mount_in /proc -t proc proc
mount_in /sys -t sysfs sys
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
mount_in /dev/shm -t tmpfs shm
mount_in /tmp -t tmpfs tmp

git clone -q "$repo" "$root/src/cinderveil"
echo "running .ci/run in a fresh Debian 12 root at $root (commit $(git -C "$repo" rev-parse --short HEAD)) ..."
start=$(date +%s)
set +e
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  TERM=dumb CI=true "${extra_ca[@]}" /bin/bash -c 'cd /src/cinderveil && bash .ci/run' 2>&1 | tee /var/tmp/cinderveil-fresh-check.log | tail -n 40
status=${PIPESTATUS[0]}
set -e
elapsed=$(($(date +%s) - start))
printf 'fresh machine: .ci/run exit code %d after %d min %02d s\n' "$status" $((elapsed / 60)) $((elapsed % 60))
exit "$status"
