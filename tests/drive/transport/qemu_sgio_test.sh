#!/bin/sh
# The SG_IO transport against QEMU's MMC drive, as ATAPI over libata (ide)
# and as scsi-cd on virtio-scsi (scsi): the drive is found at 0:0:0 (the
# first kernel host that has a drive is adapter 0, whatever its number: ide's
# drive is kernel 1:0:0:0), INQUIRY and READ(12) go through ExecSCSICommand,
# a read past the end comes back as a check condition with its sense, the
# requests of READ TOC all go through, and
# all of it again over /dev/sg0 once sr no longer holds the drive.
#
# What QEMU's drive teaches: resid is always 0 (never trust it for the
# length read); one READ(12) carries at most 128 KiB on ATAPI (more is
# refused by the kernel, not by the drive, so it is not delivered); on a
# read-only descriptor the kernel lets only read commands through (EPERM
# for SET CD SPEED and WRITE(10) as a non-root user, which the program
# reports with the node and that reason).
#
# usage: qemu_sgio_test.sh SGIO_PROBE
set -eu
PROBE=$1
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/qemu_guest.sh"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zarn-qemu-sgio.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
GUEST_OUT=$WORK/out
GUEST_ERR=$WORK/err

# 1024 sectors of random bytes: every sector differs from every other.
head -c 2097152 /dev/urandom > "$WORK/disc.img"
READS="32 1024 0+64 0+65 max signalled"

cat > "$WORK/guest.sh" <<'GUEST'
#!/bin/sh
echo "== block"
/prog/sgio_probe "$@"
# A user who may read the node but not write it: the kernel lets read
# commands through, and refuses the others with EPERM.
chmod 0644 /dev/sr0
echo "== user"
/prog/sgio_probe --uid 65534 32
hctl=$(basename "$(readlink /sys/class/block/sr0/device)")
echo "$hctl" > /sys/bus/scsi/drivers/sr/unbind
echo "== generic"
/prog/sgio_probe "$@"
GUEST

failures=0
fail() { echo "FAIL [$bus, $section]: $*" >&2; failures=$((failures + 1)); }

hex() { # LBA: the sector as the probe prints it
    od -An -v -tx1 -j $(($1 * 2048)) -N 2048 "$WORK/disc.img" | tr -d ' \n'
}
sum() { # LBA COUNT: cksum of those sectors of the image
    dd if="$WORK/disc.img" bs=2048 skip="$1" count="$2" 2>/dev/null | cksum | cut -d' ' -f1
}

# Lines too long for one argument: match them through a pattern file.
has_line() {
    printf '%s\n' "$1" > "$WORK/want"
    grep -Fqx -f "$WORK/want" "$WORK/section"
}

check_section() { # NODE IDENTIFIER
    sed -n "/^== $section\$/,/^== /p" "$GUEST_OUT" > "$WORK/section"
    has_line "0:0:0 5 $1" || fail "no drive 0:0:0 of type 5 at $1"
    grep -q '^adapters 1$' "$WORK/section" || fail "not exactly one adapter"
    grep -q "^adapter 0 \"$2 *\" max " "$WORK/section" || fail "adapter 0 is not $2"
    if grep '^failure ' "$WORK/section" >&2; then fail "drives that could not be opened"; fi
    grep -q '^inquiry 0:0:0 ok=1 status=1 target=0 type=5 vendor="QEMU    " product="QEMU ' "$WORK/section" \
        || fail "INQUIRY"
    has_line "read 0:0:0 lba=32 count=1 ok=1 status=1 target=0 sense=none cksum=$(sum 32 1) data=$(hex 32)" \
        || fail "READ(12) of LBA 32 does not match the image"
    has_line "read 0:0:0 lba=0 count=64 ok=1 status=1 target=0 sense=none cksum=$(sum 0 64) data=-" \
        || fail "READ(12) of 128 KiB does not match the image"
    # Every READ TOC request fits its buffer: virtio-scsi refuses one that
    # does not, and the program would show that as a failed request.
    has_line "toc 0:0:0 start=1 end=1 sessions=1 total=0:15:49 track1=0 boxes=0" \
        || fail "READ TOC: $(grep -E '^(toc|box) ' "$WORK/section" | tr '\n' ' ')"
    has_line "read 0:0:0 lba=1024 count=1 ok=0 status=4 target=2 sense=05/21/00 cksum=- data=-" \
        || fail "READ(12) past the end is not a check condition 5/21/00"
    if [ "$bus" = ide ]; then
        has_line "read 0:0:0 lba=0 count=65 ok=0 status=4 target=0 sense=none cksum=- data=-" \
            || fail "more than 128 KiB on ATAPI is not refused undelivered"
    else
        has_line "read 0:0:0 lba=0 count=65 ok=1 status=1 target=0 sense=none cksum=$(sum 0 65) data=-" \
            || fail "READ(12) of 130 KiB does not match the image"
    fi
    # A signal arriving while a command is with the drive neither fails it
    # nor sends it twice (on a generic node the kernel's wait is interruptible).
    has_line "signalled 0:0:0 reads=64 failed=0 alarms=some" \
        || fail "reads under signals: $(grep '^signalled ' "$WORK/section")"
    # The adapter's MaxPacket is a transfer that goes through (the disc has
    # 1024 sectors: a larger limit is checked up to the disc's size).
    max=$(sed -n 's/^adapter 0 ".*" max \([0-9]*\)$/\1/p' "$WORK/section")
    n=$(( ${max:-0} / 2048 ))
    if [ "$n" -lt 64 ] || [ "$n" -gt 1024 ]; then
        fail "MaxPacket ${max:-?} is not between 128 KiB and the disc's size"
    else
        has_line "read 0:0:0 lba=0 count=$n ok=1 status=1 target=0 sense=none cksum=$(sum 0 "$n") data=-" \
            || fail "READ(12) of MaxPacket ($max bytes) does not match the image"
    fi
}

for bus in ide scsi; do
    section=run
    rc=0
    # shellcheck disable=SC2086
    guest_run --bus "$bus" --file "$PROBE" "$WORK/disc.img" "$WORK/guest.sh" $READS || rc=$?
    if [ "$rc" -ne 0 ]; then
        cat "$GUEST_ERR" >&2
        fail "the guest program ended with status $rc"
        continue
    fi
    case $bus in ide) host=ata_piix ;; scsi) host=virtio_scsi ;; esac
    section=block; check_section /dev/sr0 "$host"
    section=user
    sed -n "/^== user\$/,/^== /p" "$GUEST_OUT" > "$WORK/section"
    has_line "read 0:0:0 lba=32 count=1 ok=1 status=1 target=0 sense=none cksum=$(sum 32 1) data=$(hex 32)" \
        || fail "a user who may only read the node cannot read the disc"
    has_line "speed 0:0:0 ok=0 refusal=/dev/sr0: Operation not permitted" \
        || fail "SET CD SPEED through a read-only descriptor: $(grep '^speed ' "$WORK/section")"
    section=generic; check_section /dev/sg0 "$host"
    if [ "$failures" -ne 0 ]; then
        cut -c1-200 "$GUEST_OUT" >&2
    fi
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "SG_IO transport passed over ide and scsi"
