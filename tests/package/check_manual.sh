#!/bin/bash
# Checks the manual page of vorpelk-cli: it renders without a warning from mandoc's lint, from
# groff with every warning on, and from man as lintian runs it; and its synopsis and text name
# exactly the verbs and options of vorpelk-cli --help, each verb with the options of its usage
# line.
# Usage: check_manual.sh MANUAL-PAGE VORPELK-CLI   (the page plain or gzipped)
set -u
page=$1
cli=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/cli_surface.sh"
for tool in mandoc groff man; do
    command -v $tool >/dev/null || { echo "$tool is not installed (scripts/install-deps)"; exit 1; }
done
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
# mandoc checks the section against the file name's suffix.
source=$folder/vorpelk-cli.1
case $page in
*.gz) gzip -dc "$page" >"$source" ;;
*) cat "$page" >"$source" ;;
esac

failed=0
warned() {
    if [ -n "$2" ]; then
        echo "$1:"
        printf '%s\n' "$2" | sed 's/^/  /'
        failed=1
    fi
}
warned "mandoc -T lint" "$(mandoc -T lint -W warning "$source" 2>&1)"
warned "groff -ww" "$(groff -ww -mandoc -Tutf8 -z "$source" 2>&1)"
warned "man --warnings" "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$source" 2>&1 >/dev/null)"

# Rendered wide, so that no option is broken across lines.
text=$(groff -mandoc -Tutf8 -P-cbou -rLL=250n "$source" 2>/dev/null)
synopsis=$(printf '%s\n' "$text" | sed -n '/^SYNOPSIS/,/^[A-Z]/p')
same_list "forms of the synopsis and the usage lines of --help" \
    "$(printf '%s\n' "$synopsis" | forms_in)" "$(help_forms "$cli")" || failed=1
same_list "options of the manual and of --help" "$(printf '%s\n' "$text" | options_in)" \
    "$(help_options "$cli")" || failed=1

# Every member of trace dlog's JSON, of a 20-bit key and of the number field sieve on a 64-bit
# one, is named in the page.
"$cli" --at @1766369000 keygen 20 | grep -v '^a ' >"$folder/key.txt"
"$cli" --at @1766369000 keygen 64 | grep -v '^a ' >"$folder/key64.txt"
members=$({
    "$cli" --json trace dlog "$folder/key.txt" 2>/dev/null
    "$cli" --method nfs --json trace dlog "$folder/key64.txt" 2>/dev/null
} | grep -o '"[a-z_0-9]*": ' | tr -d '": ' | sort -u)
[ -n "$members" ] || { echo "trace dlog --json gave no members"; failed=1; }
unnamed=$(for name in $members; do
    printf '%s\n' "$text" | grep -qF "“$name”" || echo "$name"
done)
warned "members of trace dlog --json that the page does not name" "$unnamed"

[ "$failed" = 0 ] &&
    echo "manual page: no warning; verbs and options as --help names them; trace dlog's JSON"
exit $failed
