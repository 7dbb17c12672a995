#!/usr/bin/env bash
# Fails when an object file compiled for an instruction set defines external
# code outside the namespace of that instruction set. Such a symbol (an inline
# function's out-of-line copy, which a compilation at -O0 keeps) could be chosen
# by the linker for every caller, and run AVX2 code on a CPU without it.
# Usage: check_instruction_set_symbols.sh NAMESPACE OBJECT...
set -u
namespace=$1
shift
strays=$(nm -C --defined-only --extern-only "$@" | awk 'NF >= 3 && ($2 == "T" || $2 == "W" || $2 == "i")' |
    cut -d' ' -f3- | grep -v "^$namespace::" || true)
if [ -n "$strays" ]; then
    echo "symbols outside $namespace:: in $*:"
    echo "$strays"
    exit 1
fi
echo "only $namespace:: symbols in $# object file(s)"
