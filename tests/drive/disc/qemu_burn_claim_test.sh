#!/bin/sh
# The burn's exclusive claim on QEMU's emulated drive, over the ATAPI and the
# SCSI bus: the handle kept for listing takes no claim; the burn's claim
# (O_EXCL and an F_SETLK write lock) keeps out another burner's O_EXCL open
# and another process's lock while commands still go through it; a drive
# another program holds either way is not claimed. Then zarn --burn itself:
# refused as in use while another program holds the drive, and otherwise
# refused because QEMU's drive writes nothing (its capabilities page says so),
# and for a user the node does not let in, with the system's reason.
# Usage: qemu_burn_claim_test.sh CLAIM_PROBE ZARN
set -eu
probe=$1
zarn=$2
here=$(dirname "$0")
. "$here/../transport/qemu_guest.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
GUEST_OUT=$work/out
GUEST_ERR=$work/err
head -c 2097152 /dev/zero > "$work/disc.img"

cat >"$work/guest.sh" <<'GUEST'
#!/bin/sh
/prog/claim_probe
dd if=/dev/zero of=/tmp/image.iso bs=2048 count=16 2>/dev/null
/prog/claim_probe --hold 120 > /tmp/holder &
holder=$!
n=0
while ! grep -q held /tmp/holder && [ $n -lt 60 ]; do sleep 1; n=$((n + 1)); done
rc=0; /prog/zarn --burn /tmp/image.iso --drive 0:0:0 2>/tmp/burn || rc=$?
echo "burn-held rc=$rc $(tr '\n' ' ' </tmp/burn)"
kill $holder; wait $holder 2>/dev/null || true
rc=0; /prog/zarn --burn /tmp/image.iso --drive 0:0:0 2>/tmp/burn || rc=$?
echo "burn-free rc=$rc $(tr '\n' ' ' </tmp/burn)"
# A user the node does not let in.
chmod 0600 /dev/sr0 /dev/sg0
chmod 0644 /tmp/image.iso
rc=0; HOME=/tmp /prog/claim_probe --as 65534 /prog/zarn --burn /tmp/image.iso --drive 0:0:0 2>/tmp/burn || rc=$?
echo "burn-denied rc=$rc $(grep '^zarn: ' /tmp/burn | tr '\n' ' ')"
GUEST
chmod +x "$work/guest.sh"

status=0
fail() { echo "FAIL $bus: $*" >&2; status=1; }
expect() { # LINE-PATTERN (grep -E, whole line)
  grep -Eqx "$1" "$GUEST_OUT" || fail "no line matching: $1"
}

for bus in ide scsi; do
  rc=0
  guest_run --bus "$bus" --timeout 240 --mem 1024 --file "$probe" --file "$zarn" "$work/disc.img" "$work/guest.sh" \
    || rc=$?
  if [ "$rc" -ne 0 ]; then
    fail "the guest exited with $rc"
    cat "$GUEST_OUT" "$GUEST_ERR" >&2
    continue
  fi
  expect 'node /dev/sr0'
  expect 'listed other=ok'
  expect 'claim ok'
  expect 'claimed other=EBUSY lock=(EAGAIN|EACCES) inquiry=ok'
  expect 'released other=ok'
  expect 'held-by-other claim=/dev/sr0: Device or resource busy inquiry=ok'
  expect 'locked-by-other claim=/dev/sr0: Device or resource busy'
  expect 'burn-held rc=1 zarn: The drive 0:0:0 is in use by another program \(/dev/sr0: Device or resource busy\)\. Nothing was written\. *'
  expect 'burn-free rc=1 zarn: The drive 0:0:0 cannot write discs\. Nothing was written\. *'
  expect 'burn-denied rc=1 .*zarn: The drive 0:0:0 cannot be used: /dev/sr0: Permission denied\. Nothing was written\. *'
  if [ "$status" -ne 0 ]; then cat "$GUEST_OUT" >&2; else echo "ok $bus"; fi
done
exit $status
