#!/bin/sh
# Runs vorpelk-cli's attacks as whole processes: Ctrl-C ends a search cleanly with status 130,
# and the progress bar shows on a terminal (a pseudo-terminal from script) and nowhere else.
set -eu
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
# Waits up to 30 s for TEXT in the plan the job $pid writes to $work/err; else ends it and fails
# with WHAT.
wait_for_plan() {
    for _ in $(seq 300); do
        grep -q "$1" "$work/err" && return
        sleep 0.1
    done
    kill "$pid"
    fail "$2: $(cat "$work/err")"
}

"$cli" --at 2025-12-22T02:03:20Z keygen 64 | grep -v '^a ' >"$work/public.txt"

# A search over every second of the seed's range on one thread takes minutes; it is interrupted
# once it has stated its plan, and so has the handler in place.
"$cli" recover-key "$work/public.txt" --from @0 --to @4294967295 --threads 1 \
    >"$work/out" 2>"$work/err" &
pid=$!
wait_for_plan 'expected:' "no plan before the search"
kill -INT "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 130 ] || fail "Ctrl-C: status $status, expected 130"
grep -q 'interrupted after' "$work/err" || fail "Ctrl-C: no word of it: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "Ctrl-C: something was printed: $(cat "$work/out")"
! grep -q "$(printf '\r')" "$work/err" || fail "a progress bar where standard error is a file"

# On a terminal the bar shows the share done, the rate and the time left; it is drawn as the
# search starts, however short it is.
script -qec "'$cli' recover-key '$work/public.txt' --from 2025-12-01 --to 2025-12-31 --threads 1" \
    /dev/null >"$work/terminal" || fail "on a terminal: $(cat "$work/terminal")"
grep -q 'seconds/s' "$work/terminal" || fail "no progress bar on a terminal: $(cat "$work/terminal")"
grep -q "$(printf '\r')\[" "$work/terminal" || fail "the bar does not redraw its line"
grep -q 'a     = 6774931848683027196' "$work/terminal" || fail "on a terminal the key was not found"
# Ctrl-C typed on a terminal: its echo "^C" stands after the bar, and the whole line is erased
# before the message, so that no stray character is left.
(sleep 1.5; printf '\003'; sleep 1) |
    script -qec "'$cli' recover-key '$work/public.txt' --from @0 --to @4294967295 --threads 1" \
        /dev/null >"$work/typed" || true
grep -q "$(printf '\033')\[Kvorpelk-cli: interrupted after" "$work/typed" ||
    fail "Ctrl-C on a terminal: the line is not erased before the message: $(cat -v "$work/typed" | tail -c 300)"

# Index calculus on a 200-bit key sieves for many seconds: Ctrl-C there ends it with 130 too.
# --force, since under the sanitizers on two busy cores its estimate can pass the hour.
"$cli" --at 2025-12-22T02:03:20Z keygen 200 | grep -v '^a ' >"$work/public200.txt"
"$cli" dlog --method index --force --threads 2 "$work/public200.txt" >"$work/out" 2>"$work/err" &
pid=$!
wait_for_plan 'in all' "no plan before the sieve"
sleep 1
kill -INT "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 130 ] || fail "Ctrl-C in the sieve: status $status, expected 130"
grep -q "interrupted in index calculus's sieve" "$work/err" ||
    fail "Ctrl-C in the sieve: no word of it: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "Ctrl-C in the sieve: something was printed: $(cat "$work/out")"

# trace dlog on the same key states dlog's plan and stops on Ctrl-C as dlog does, phase named.
"$cli" trace dlog "$work/public200.txt" >"$work/out" 2>"$work/err" &
pid=$!
wait_for_plan 'in all' "trace dlog: no plan before the sieve"
sleep 1
kill -INT "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 130 ] || fail "trace dlog, Ctrl-C in the sieve: status $status, expected 130"
grep -q "interrupted in index calculus's sieve" "$work/err" ||
    fail "trace dlog, Ctrl-C in the sieve: no word of it: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "trace dlog, Ctrl-C: something was printed: $(cat "$work/out")"

# Pollard's rho on the same key would take thousands of years: without --force dlog refuses,
# with it the walk starts all the same, and Ctrl-C ends it.
status=0
"$cli" dlog --method rho --threads 2 "$work/public200.txt" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "rho without --force: status $status, expected 2: $(cat "$work/err")"
grep -q 'only with --force' "$work/err" || fail "rho without --force: $(cat "$work/err")"
"$cli" dlog --method rho --force --threads 2 "$work/public200.txt" >"$work/out" 2>"$work/err" &
pid=$!
wait_for_plan 'in all' "--force: no plan"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "--force: the walk did not start: $(cat "$work/err")"
kill -INT "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 130 ] || fail "Ctrl-C in rho: status $status, expected 130: $(cat "$work/err")"
grep -q 'interrupted' "$work/err" || fail "Ctrl-C in rho: no word of it: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "Ctrl-C in rho: something was printed: $(cat "$work/out")"

# On a terminal, index calculus shows its phases: the relations found of those wanted.
"$cli" --at 2025-12-22T02:03:20Z keygen 100 | grep -v '^a ' >"$work/public100.txt"
script -qec "'$cli' dlog --method index --threads 2 '$work/public100.txt'" /dev/null \
    >"$work/terminal" || fail "index calculus on a terminal: $(cat "$work/terminal")"
grep -q 'found: a =' "$work/terminal" || fail "index calculus on a terminal found nothing"
# No bar counts past its total: where the work outgrows the estimate the line says so instead.
tr '\r' '\n' <"$work/terminal" | grep -o '[0-9][0-9,]* of [0-9][0-9,]*' | tr -d , |
    awk '$1 > $3 { print; past = 1 } END { exit past }' >"$work/past" ||
    fail "a bar counted past its total: $(head -3 "$work/past")"
# trace dlog draws dlog's bar of each phase on the terminal's standard error, beside its trace.
script -qec "'$cli' trace dlog '$work/public100.txt' >'$work/out'" /dev/null \
    >"$work/terminal" || fail "trace dlog on a terminal: $(cat "$work/terminal")"
grep -Eq "$(printf '\r')(field and factor base|sieve|filter and merge|linear algebra|descent): " \
    "$work/terminal" ||
    fail "trace dlog on a terminal: no bar of a phase: $(cat -v "$work/terminal" | tail -c 300)"
grep -q '^7\. a' "$work/out" || fail "trace dlog on a terminal: no trace"
tr '\r' '\n' <"$work/terminal" | grep -o '[0-9][0-9,]* of [0-9][0-9,]*' | tr -d , |
    awk '$1 > $3 { print; past = 1 } END { exit past }' >"$work/past" ||
    fail "a bar of trace dlog counted past its total: $(head -3 "$work/past")"

echo "Ctrl-C ends a search with 130, in index calculus's sieve and in a forced rho too; the progress bar shows on a terminal only"
