#!/bin/sh
# zarn --drives and --extract-disc against QEMU's emulated drive, over the
# ATAPI and the SCSI bus: a disc made by zarn -m (descriptor at LBA 32) and a
# sparse disc of more than 4 GiB in the console's layout. Only output comes
# back from the guest, so the files' checksums are made there.
# The guest needs more memory than the default for the program and its Qt
# libraries.
# Usage: qemu_zarn_test.sh ZARN MAKE_TEST_DISC
set -eu
zarn=$1
make_disc=$2
here=$(dirname "$0")
. "$here/../transport/qemu_guest.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
GUEST_OUT=$work/out
GUEST_ERR=$work/err

"$make_disc" tree "$work/tree"
"$zarn" -n -m "$work/made.iso" -f "$work/tree"
"$make_disc" console "$work/console.iso" "$work/console"

cat >"$work/guest.sh" <<'GUEST'
#!/bin/sh
# In the guest: list the drives, extract the disc, print the checksums.
/prog/zarn --drives || exit 10
/prog/zarn -n --extract-disc 0:0:0 -f /tmp/x || exit 11
cd /tmp/x && find . -type f | sort | while read -r f; do md5sum "$f"; done
find . -type d | sort | sed 's/^/dir /'
GUEST
chmod +x "$work/guest.sh"

expected() { # FOLDER: the same listing, made here
  (cd "$1" && find . -type f | sort | while read -r f; do md5sum "$f"; done
   find . -type d | sort | sed 's/^/dir /')
}

status=0
for bus in ide scsi; do
  for disc in made console; do
    folder=$work/tree
    [ "$disc" = console ] && folder=$work/console
    rc=0
    guest_run --bus "$bus" --timeout 240 --mem 1024 --file "$zarn" "$work/$disc.iso" "$work/guest.sh" || rc=$?
    if [ "$rc" -ne 0 ]; then
      echo "FAIL $bus $disc: the guest exited with $rc" >&2
      cat "$GUEST_OUT" "$GUEST_ERR" >&2
      status=1
      continue
    fi
    # The first line is the drive list: the one emulated drive at 0:0:0.
    if ! head -n 1 "$GUEST_OUT" | grep -q '^0:0:0 QEMU     QEMU '; then
      echo "FAIL $bus $disc: drive list" >&2
      head -n 3 "$GUEST_OUT" >&2
      status=1
    fi
    expected "$folder" >"$work/expected"
    if ! tail -n +2 "$GUEST_OUT" | diff -u "$work/expected" - >&2; then
      echo "FAIL $bus $disc: extracted files differ" >&2
      status=1
    else
      echo "ok $bus $disc"
    fi
  done
done
exit $status
