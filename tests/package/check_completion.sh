#!/bin/bash
# Checks the bash completion of vorpelk-cli as bash-completion runs it: what a partly typed line
# offers, and that the verbs and options offered are exactly those of vorpelk-cli --help.
# Usage: check_completion.sh COMPLETION-FILE VORPELK-CLI
set -u
completion=$(realpath "$1")
cli=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/cli_surface.sh"
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "bash-completion is not installed (scripts/install-deps)"; exit 1; }
. "$framework"
. "$completion"

# Runs the completion for the line typed so far, with the cursor at its end, and prints what it
# offers, sorted, on one line. Words are split as readline splits them: at blanks, and with "="
# and redirections as words of their own.
offered() {
    local line=$1
    COMP_LINE=$line
    COMP_POINT=${#line}
    read -ra COMP_WORDS <<<"$(sed -E 's/([=<>])/ \1 /g' <<<"$line")"
    [[ $line == *[[:blank:]=] ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    local function
    function=$(complete -p vorpelk-cli | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    "$function" vorpelk-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
}

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch key.txt geheim.txt
mkdir keys

radixes=$(seq 2 36 | LC_ALL=C sort | paste -sd ' ')
failed=0
# Line typed so far | what Tab offers
while IFS='|' read -r line expected; do
    line=${line% }
    expected=${expected# }
    [ "$expected" = "RADIXES" ] && expected=$radixes
    got=$(offered "$line")
    if [ "$got" != "$expected" ]; then
        echo "\"$line\" offers \"$got\", not \"$expected\""
        failed=1
    fi
done <<'CASES'
vorpelk-cli  | decrypt dlog encrypt keygen leak recover-key recover-text trace
vorpelk-cli k | keygen
vorpelk-cli -- | --at --force --from --help --json --method --radix --raw --threads --to --version
vorpelk-cli - | --at --force --from --help --json --method --radix --raw --threads --to --version -V -h
vorpelk-cli -h  | decrypt dlog encrypt keygen leak recover-key recover-text trace
vorpelk-cli --ra | --radix --raw
vorpelk-cli --radix  | RADIXES
vorpelk-cli --radix 3 | 3 30 31 32 33 34 35 36
vorpelk-cli --radix=3 | 3 30 31 32 33 34 35 36
vorpelk-cli --at  |
vorpelk-cli --radix 16 --raw d | decrypt dlog
vorpelk-cli --at @5 --radix 16  | decrypt dlog encrypt keygen leak recover-key recover-text trace
vorpelk-cli trace  | decrypt dlog encrypt keygen
vorpelk-cli trace dlog  | geheim.txt key.txt keys
vorpelk-cli dlog --method  | bsgs index nfs rho
vorpelk-cli dlog --method i | index
vorpelk-cli dlog --method=n | nfs
vorpelk-cli --json trace e | encrypt
vorpelk-cli encrypt  | geheim.txt key.txt keys
vorpelk-cli --raw decrypt k | key.txt keys
vorpelk-cli trace decrypt  | geheim.txt key.txt keys
vorpelk-cli decrypt --radix 16  | geheim.txt key.txt keys
vorpelk-cli encrypt key.txt  |
vorpelk-cli trace keygen  |
vorpelk-cli keygen 64  |
vorpelk-cli --radix 16 encrypt key.txt -- | --at --raw
vorpelk-cli decrypt key.txt --r | --radix --raw
vorpelk-cli encrypt key.txt < g | geheim.txt
vorpelk-cli decrypt key.txt > | geheim.txt key.txt keys
vorpelk-cli -- --raw | 
vorpelk-cli recover-key  | geheim.txt key.txt keys
vorpelk-cli --threads  |
vorpelk-cli --from @0 recover-text key.txt --t | --threads --to
vorpelk-cli dlog key.txt --f | --force
vorpelk-cli leak  | geheim.txt key.txt keys
CASES

# The verbs and options offered are the program's own, no more and no fewer: before a verb
# every option, after each verb and its argument the options of its usage line.
same_list "verbs offered and verbs of --help" "$(offered 'vorpelk-cli ' | tr ' ' '\n')" \
    "$(help_verbs "$cli")" || failed=1
same_list "options offered and options of --help" "$(offered 'vorpelk-cli -' | tr ' ' '\n')" \
    "$(help_options "$cli")" || failed=1
forms=$(help_forms "$cli" | grep -v '^|')
offered_forms=$(printf '%s\n' "$forms" | while IFS='|' read -r verb _; do
    printf '%s|%s\n' "$verb" "$(offered "vorpelk-cli $verb key.txt --")"
done)
same_list "options offered after each verb and those of its usage line" "$offered_forms" \
    "$forms" || failed=1

[ "$failed" = 0 ] && echo "completion: every case offers what it should, verbs and options as --help names them"
exit $failed
