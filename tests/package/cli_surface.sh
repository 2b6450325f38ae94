# The command line's surface as vorpelk-cli --help states it: its verbs and its options. Sourced
# by the checks of the manual page and the completion, so that both follow the program.

# The long options named anywhere in the text on standard input, one a line, sorted.
options_in() {
    grep -oE -- '--[a-z][a-z0-9-]*' | LC_ALL=C sort -u
}

# The verbs of the usage lines on standard input ("vorpelk-cli [--opt X] verb ARGS"): on each line
# that starts with the program's name, the first word that is neither an option, an optional
# group, nor a redirection.
verbs_in() {
    sed -n -E 's/^(usage:)?[[:blank:]]*vorpelk-cli[[:blank:]]+//p' |
        sed -E 's/\[[^]]*\]//g' |
        awk '{ for (i = 1; i <= NF; i++) if ($i !~ /^[-|<>]/) { print $i; break } }' |
        LC_ALL=C sort -u
}

# The forms of the usage lines on standard input, one a line: the verb's words (one or two), a
# bar, and the options the line names, sorted ("trace encrypt|--at --json --radix --raw").
forms_in() {
    sed -n -E 's/^(usage:)?[[:blank:]]*vorpelk-cli[[:blank:]]+//p' | while read -r line; do
        verb=$(printf '%s\n' "$line" | sed -E 's/\[[^]]*\]//g' |
            awk '{ v = ""; for (i = 1; i <= NF && $i ~ /^[a-z][a-z-]*$/; i++) v = v (v == "" ? "" : " ") $i; print v }')
        printf '%s|%s\n' "$verb" "$(printf '%s\n' "$line" | options_in | paste -sd ' ')"
    done | LC_ALL=C sort -u
}

help_options() { "$1" --help | options_in; }
help_verbs() { "$1" --help | verbs_in; }
help_forms() { "$1" --help | forms_in; }

# Compares two sorted lists, naming what only one of them holds; false when they differ.
same_list() {
    what=$1
    left=$2
    right=$3
    if [ "$left" != "$right" ]; then
        echo "$what differ:"
        diff <(printf '%s\n' "$left") <(printf '%s\n' "$right") | sed -n 's/^[<>] /  &/p'
        return 1
    fi
}
