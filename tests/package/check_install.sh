#!/bin/bash
# Checks cmake --install of the command line: under a prefix of the user's choice, and staged
# below DESTDIR for /usr as a package does, it installs the program, its manual page and its bash
# completion, and nothing else.
# Usage: check_install.sh CMAKE BUILD-FOLDER SOURCE-FOLDER
set -u
cmake=$1
build=$2
source=$3
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
failed=0
expected='bin/vorpelk-cli
share/bash-completion/completions/vorpelk-cli
share/man/man1/vorpelk-cli.1'

# Installs into $1 (with DESTDIR $2, maybe empty) and checks what lands in $3.
check() {
    prefix=$1
    destdir=$2
    root=$3
    if ! DESTDIR=$destdir "$cmake" --install "$build" --prefix "$prefix" >"$folder/log" 2>&1; then
        echo "cmake --install --prefix \"$prefix\" failed:"
        cat "$folder/log"
        failed=1
        return
    fi
    got=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
    if [ "$got" != "$expected" ]; then
        echo "under \"$prefix\" (DESTDIR \"$destdir\"): installed"
        printf '%s\n' "$got" | sed 's/^/  /'
        failed=1
        return
    fi
    [ -x "$root/bin/vorpelk-cli" ] && "$root/bin/vorpelk-cli" --version | grep -q '^vorpelk-cli ' ||
        { echo "the installed vorpelk-cli does not run"; failed=1; }
    cmp -s "$root/share/man/man1/vorpelk-cli.1" "$source/cli/vorpelk-cli.1" ||
        { echo "the installed manual page is not cli/vorpelk-cli.1"; failed=1; }
    cmp -s "$root/share/bash-completion/completions/vorpelk-cli" "$source/cli/vorpelk-cli.bash" ||
        { echo "the installed completion is not cli/vorpelk-cli.bash"; failed=1; }
}

check "$folder/a prefix with blanks" "" "$folder/a prefix with blanks"
check /usr "$folder/stage" "$folder/stage/usr"

[ "$failed" = 0 ] && echo "cmake --install: the program, its manual page and its completion, under any prefix"
exit $failed
