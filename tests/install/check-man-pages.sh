#!/bin/sh
# check-man-pages.sh TREE PROGRAM...
#
# Each installed manual page lists, as an entry of its own, every option
# that the installed program's --help lists. --help runs without a display.
set -u
tree=$1
shift
failed=0

# "  -h, --help   Displays ..." gives -h and --help; continuation lines of a
# description start with more spaces and are left out.
help_options() {
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$1" --help \
        | sed -n 's/^  \(-[^ ].*\)$/\1/p' | sed 's/  .*//' \
        | tr ',' '\n' | awk 'NF { print $1 }'
}

# The lines after each .TP are the entries; their roff escapes removed,
# "\fB\-\-beta\fR <B>" reads "--beta <B>".
man_entries() {
    gzip -dc "$1" | awk 'previous == ".TP" { print } { previous = $0 }' \
        | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\[,/]//g'
}

for program in "$@"; do
    page=$tree/share/man/man1/$program.1.gz
    if [ ! -f "$page" ]; then
        echo "FAIL: no manual page $page"
        failed=1
        continue
    fi
    options=$(help_options "$tree/bin/$program")
    if [ -z "$options" ]; then
        echo "FAIL: $program --help lists no option"
        failed=1
        continue
    fi
    entries=$(man_entries "$page" | tr ',' ' ')
    for option in $options; do
        if ! printf '%s\n' "$entries" | tr ' ' '\n' | grep -qx -- "$option"; then
            echo "FAIL: $program(1) does not list $option"
            failed=1
        fi
    done
    echo "$program(1) lists" $options
done
exit $failed
