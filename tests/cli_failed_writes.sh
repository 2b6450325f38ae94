#!/bin/sh
# Runs vorpelk-cli as whole processes on output that cannot be written (a full disk, a reader that
# went away), on input that cannot be read and on endless input: each ends with exit status 2 and
# says why, never silently or by a signal or an abort.
set -eu
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

"$cli" --at @1766369000 keygen 40 >"$work/key.txt"
chmod 600 "$work/key.txt"
grep -v '^a ' "$work/key.txt" >"$work/public.txt"
printf 'Hallo' | "$cli" --at @1766369000 encrypt "$work/public.txt" >"$work/cipher.txt"

# Each verb writes to a full disk and to a pipe whose reader has gone (the writer starts after the
# reader ended): status 2 and the reason, for every one.
check() {
    what=$1
    shift
    status=0
    "$@" >/dev/full 2>"$work/err" || status=$?
    [ "$status" -eq 2 ] || fail "$what > /dev/full: status $status, expected 2"
    grep -q 'not written whole: No space left on device' "$work/err" ||
        fail "$what > /dev/full: no reason given: $(cat "$work/err")"
    { sleep 0.3; status=0; "$@" 2>"$work/err" || status=$?; echo "$status" >"$work/status"; } |
        true
    [ "$(cat "$work/status")" -eq 2 ] ||
        fail "$what into a closed pipe: status $(cat "$work/status"), expected 2"
    grep -q 'not written whole: Broken pipe' "$work/err" ||
        fail "$what into a closed pipe: no reason given: $(cat "$work/err")"
}
check keygen "$cli" keygen 40
check encrypt sh -c "printf x | '$cli' encrypt '$work/public.txt'"
check decrypt sh -c "'$cli' decrypt '$work/key.txt' <'$work/cipher.txt'"
check "trace keygen --json" "$cli" --json trace keygen 40
check recover-key "$cli" recover-key "$work/public.txt" --from @1766369000 --to @1766369000
check recover-text sh -c "'$cli' recover-text '$work/public.txt' --from @1766369000 \
    --to @1766369000 <'$work/cipher.txt'"
check dlog "$cli" dlog "$work/public.txt"
check leak sh -c "'$cli' leak '$work/key.txt' <'$work/cipher.txt'"

# Standard input that is a directory cannot be read, which is not the same as an empty one.
status=0
"$cli" decrypt "$work/key.txt" <"$work" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "a directory as standard input: status $status, expected 2"
grep -q 'cannot read standard input: Is a directory' "$work/err" ||
    fail "a directory as standard input: $(cat "$work/err")"

# Endless input is read only up to its limit, in memory a small multiple of it; under a limit of
# the address space below that, it ends as a lack of memory does, with status 2.
status=0
"$cli" dlog /dev/zero 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "dlog /dev/zero: status $status, expected 2"
status=0
yes 1_ | "$cli" decrypt "$work/key.txt" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "an endless ciphertext: status $status, expected 2"
grep -q 'longer than the 256 MB' "$work/err" || fail "an endless ciphertext: $(cat "$work/err")"
# Builds with the sanitizers reserve far more address space than any such limit.
if (ulimit -v 400000 && "$cli" --version) >/dev/null 2>&1; then
    status=0
    (ulimit -v 400000 && yes 1_ | "$cli" decrypt "$work/key.txt" >/dev/null 2>"$work/err") ||
        status=$?
    [ "$status" -eq 2 ] || fail "an endless ciphertext under a memory limit: status $status"
    grep -q 'vorpelk-cli: .*memory\|longer than' "$work/err" ||
        fail "an endless ciphertext under a memory limit: $(cat "$work/err")"
fi
exit 0
