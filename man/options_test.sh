#!/bin/sh
# Usage: options_test.sh PROGRAM PAGE.scd
# The options that PROGRAM --help lists and the ones its manual page
# describes must be the same; names each option missing on either side.
program=$1
page=$2
options() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }
help=$("$program" --help) || { echo "$program --help failed"; exit 1; }
in_help=$(echo "$help" | options)
on_page=$(options < "$page")
status=0
for option in $(echo "$in_help" | grep -vxF -e "$on_page"); do
    echo "$option: in $(basename "$program") --help, not in $(basename "$page")"
    status=1
done
for option in $(echo "$on_page" | grep -vxF -e "$in_help"); do
    echo "$option: in $(basename "$page"), not in $(basename "$program") --help"
    status=1
done
[ $status = 0 ] && echo "the same options in --help and $(basename "$page"): $(echo $in_help)"
exit $status
