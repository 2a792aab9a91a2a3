# Runs one program in a QEMU guest with an emulated CD/DVD drive, for tests
# that need a real MMC implementation behind SG_IO. Source it, set GUEST_OUT
# and GUEST_ERR (files), then:
#
#   guest_run [run-in-vm options] DISC_IMAGE|none PROGRAM [ARGS...]
#
# leaves the program's stdout in $GUEST_OUT and its stderr (with the tool's
# own lines) in $GUEST_ERR and returns the program's exit status. Where QEMU
# cannot run here, it ends the calling script with 77, which ctest reports as
# skipped. RUN_IN_VM names the tool (CMake passes it in).

: "${RUN_IN_VM:=$(dirname "$0")/../../../../shared/tools/qemu-mmc/run-in-vm}"

guest_run() {
    if [ ! -f "$RUN_IN_VM" ]; then
        echo "skipped: no guest runner at $RUN_IN_VM" >&2
        exit 77
    fi
    guest_rc=0
    # A later --timeout among the caller's options wins.
    bash "$RUN_IN_VM" --timeout 120 "$@" >"$GUEST_OUT" 2>"$GUEST_ERR" || guest_rc=$?
    if grep -q '^run-in-vm: exit-status=' "$GUEST_ERR"; then
        return "$guest_rc"
    fi
    cat "$GUEST_ERR" >&2
    case $guest_rc in
        125|126)
            echo "skipped: QEMU cannot run here (run-in-vm exit $guest_rc)" >&2
            exit 77 ;;
    esac
    echo "run-in-vm failed (exit $guest_rc)" >&2
    exit 1
}
