# Bash completion of vorpelk-cli: its options before the verb, the radixes, the verbs and the key file.

_vorpelk_cli() {
    local cur prev words cword split
    _init_completion -s || return

    if [[ $prev == --radix ]]; then
        local radixes=({2..36})
        COMPREPLY=($(compgen -W "${radixes[*]}" -- "$cur"))
        return
    fi
    $split && return

    # The verb is the first word that is neither an option nor the value of --radix.
    local i verb="" after_verb=0
    for ((i = 1; i < cword; i++)); do
        if [[ -n $verb ]]; then
            ((after_verb++))
        elif [[ ${words[i]} == --radix ]]; then
            ((i++))
        elif [[ ${words[i]} != -* ]]; then
            verb=${words[i]}
        fi
    done

    case $verb in
    "")
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--radix --raw --help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'keygen encrypt decrypt' -- "$cur"))
        fi
        ;;
    encrypt | decrypt)
        ((after_verb == 0)) && _filedir
        ;;
    esac
} &&
    complete -F _vorpelk_cli vorpelk-cli
