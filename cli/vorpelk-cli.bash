# Bash completion of vorpelk-cli: its verbs, the options each verb takes, radixes and key files.

_vorpelk_cli() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
    --radix)
        local radixes=({2..36})
        COMPREPLY=($(compgen -W "${radixes[*]}" -- "$cur"))
        return
        ;;
    --at | --from | --to | --threads)
        # A clock second or a number: nothing to choose from.
        return
        ;;
    --method)
        COMPREPLY=($(compgen -W "rho bsgs index nfs" -- "$cur"))
        return
        ;;
    esac
    $split && return

    # Options stand anywhere (-h and -V are the short forms of --help and --version); the other
    # words are the verb (one word, or two after "trace") and its argument. After "--" every word
    # is one of those.
    local i args=() given=" " only_words=false
    for ((i = 1; i < cword; i++)); do
        if $only_words || [[ ${words[i]} != --* && ${words[i]} != -[hV] ]]; then
            args+=("${words[i]}")
        elif [[ ${words[i]} == -- ]]; then
            only_words=true
        else
            given+="${words[i]%%=*} "
            case ${words[i]} in
            --radix | --at | --from | --to | --threads | --method) ((i++)) ;;
            esac
        fi
    done
    local verb=${args[0]-} operand=1
    if [[ $verb == trace ]]; then
        verb="trace ${args[1]-}"
        operand=2
    fi

    local options
    case $verb in
    keygen) options="--radix --at" ;;
    encrypt) options="--radix --at --raw" ;;
    decrypt) options="--radix --raw" ;;
    "trace keygen") options="--radix --at --json" ;;
    "trace encrypt") options="--radix --at --raw --json" ;;
    "trace decrypt") options="--radix --raw --json" ;;
    recover-key) options="--radix --from --to --threads" ;;
    recover-text) options="--radix --from --to --threads --raw" ;;
    "trace dlog") options="--radix --method --json" ;;
    dlog) options="--radix --threads --method --force" ;;
    leak) options="--radix --raw" ;;
    *)
        options="--radix --at --raw --json --from --to --threads --method --force --help --version"
        options+=" -h -V"
        ;;
    esac

    if [[ $cur == -* ]] && ! $only_words; then
        # Each option may be given once.
        local option offered=()
        for option in $options; do
            [[ $given == *" $option "* ]] || offered+=("$option")
        done
        COMPREPLY=($(compgen -W "${offered[*]}" -- "$cur"))
    elif ((${#args[@]} == 0)); then
        COMPREPLY=($(compgen -W "keygen encrypt decrypt trace recover-key recover-text dlog leak" -- "$cur"))
    elif [[ $verb == "trace " ]]; then
        COMPREPLY=($(compgen -W "keygen encrypt decrypt dlog" -- "$cur"))
    elif ((${#args[@]} == operand)); then
        case $verb in
        encrypt | decrypt | "trace encrypt" | "trace decrypt" | "trace dlog" | recover-key | \
            recover-text | dlog | leak)
            _filedir
            ;;
        esac
    fi
} &&
    complete -F _vorpelk_cli vorpelk-cli
