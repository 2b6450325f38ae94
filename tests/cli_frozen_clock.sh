#!/bin/sh
# Runs vorpelk-cli under a frozen clock: two runs in one second print the same key, the key
# pinned for that second, which --at gives too.
set -eu
cli=$1
command -v faketime >/dev/null || { echo "faketime is not installed (scripts/install-deps)"; exit 1; }
# libfaketime and AddressSanitizer both want to come first; the order does not matter here.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
export TZ=UTC
# -f: an absolute time in this format stands still; without it the clock would run on.
run() { faketime -f '2025-12-22 02:03:20' "$cli" "$@"; }
first=$(run keygen 20)
second=$(run keygen 20)
expected='p     = 559319
alpha = 109142
beta  = 332745
a     = 492229'
[ "$first" = "$second" ] || { echo "two runs in one second differ:"; echo "$first"; echo "$second"; exit 1; }
[ "$first" = "$expected" ] || { echo "unexpected key for 1766369000:"; echo "$first"; exit 1; }
# --at names the same second without touching the clock.
for at in 2025-12-22T02:03:20Z @1766369000; do
    [ "$("$cli" --at "$at" keygen 20)" = "$expected" ] || { echo "--at $at gives another key"; exit 1; }
done
hex=$(run --radix 16 keygen 20)
[ "$hex" = "p     = 888d7
alpha = 1aa56
beta  = 513c9
a     = 782c5" ] || { echo "unexpected hexadecimal key:"; echo "$hex"; exit 1; }
# Encryption in that second: the pairs that the algorithm gives for the seed 1766369000, worked
# out independently from the generator's stream for the text "Hallo" CR LF in three 19-bit blocks.
keyfile=$(mktemp)
trap 'rm -f "$keyfile"' EXIT
chmod 600 "$keyfile"
printf '%s\n' "$expected" > "$keyfile"
ciphertext=$(printf 'Hallo\n' | run encrypt "$keyfile")
[ "$ciphertext" = "353489_471012_332745_311460_209575_479436_" ] ||
    { echo "unexpected ciphertext: $ciphertext"; exit 1; }
[ "$(printf 'Hallo\n' | run encrypt "$keyfile")" = "$ciphertext" ] ||
    { echo "two encryptions in one second differ"; exit 1; }
[ "$(printf 'Hallo\n' | "$cli" encrypt "$keyfile" --at @1766369000)" = "$ciphertext" ] ||
    { echo "--at gives another ciphertext"; exit 1; }
plaintext=$(printf '%s' "$ciphertext" | "$cli" decrypt "$keyfile")
[ "$plaintext" = "Hallo" ] || { echo "decrypted to: $plaintext"; exit 1; }
echo "frozen clock and --at: same key and same ciphertext, as pinned"
