#!/bin/sh
# usage: no_standin_symbols.sh PROGRAM CONTROL
# The program links none of the windows' stand-ins: nm finds no symbol of namespace standin in
# it. CONTROL, a test program that links them, shows that the same search finds them.
set -u
search() { nm -C --defined-only "$1" | grep -m 5 ' standin::'; }
if ! search "$2" > /dev/null; then
    echo "the search finds no stand-in symbol even in $2"
    exit 1
fi
if search "$1"; then
    echo "stand-in symbols in $1 (above)"
    exit 1
fi
echo "no stand-in symbol in $1"
