#!/bin/sh
# Records what QEMU's emulated drive answers to the commands of MmcAnswers.h,
# over ATAPI (ide) and SCSI (virtio-scsi), for a CD-sized disc whose length
# is not a multiple of 2048 and a DVD-sized one. Not a test: run it by hand
# when the command list changes, and keep its output as qemu-answers.txt.
# usage: qemu_mmc_answers.sh MMC_ANSWERS > qemu-answers.txt
set -eu
program=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../transport/qemu_guest.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
GUEST_OUT=$work/out
GUEST_ERR=$work/err

# CD: 1000 sectors and 1000 bytes; DVD: 400000 sectors (sparse). Both zeros.
truncate -s $((1000 * 2048 + 1000)) "$work/cd.iso"
truncate -s $((400000 * 2048)) "$work/dvd.iso"
for bus in ide scsi; do
  for disc in cd dvd; do
    blocks=1000
    [ "$disc" = dvd ] && blocks=400000
    guest_run --bus "$bus" "$work/$disc.iso" "$program" "$blocks" || {
      cat "$GUEST_ERR" >&2
      exit 1
    }
    echo "[$bus $disc]"
    cat "$GUEST_OUT"
  done
done
