#!/usr/bin/env bash
# Usage: tests/consumer/check.sh PREFIX WORKDIR
# Builds and runs the consumer against the matchkey installed in PREFIX, once
# through the CMake package and once through pkg-config, out of the tree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(cd "$1" && pwd)
work=$2
mkdir -p "$work"

echo "consumer: find_package(matchkey)"
cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" 2>&1 ||
    { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
"$work/cmake/consumer"

echo "consumer: pkg-config"
pc_dir=$(dirname "$(find "$prefix"/lib* "$prefix"/share -maxdepth 3 -name matchkey.pc -print -quit 2>/dev/null)")
export PKG_CONFIG_PATH=$pc_dir
# shellcheck disable=SC2046
c++ -std=c++20 -o "$work/pkg-config-consumer" "$here/consumer.cpp" \
    $(pkg-config --cflags --libs matchkey-record-keys matchkey matchkey-textui matchkey-textui-testing)
"$work/pkg-config-consumer"

echo "consumer: every installed header compiles on its own"
failed=0
while IFS= read -r header; do
    relative=${header#"$prefix/include/matchkey/"}
    echo "#include \"$relative\"" | c++ -std=c++20 -fsyntax-only -I"$prefix/include/matchkey" -x c++ - ||
        { echo "consumer: $relative does not compile on its own" >&2; failed=1; }
done < <(find "$prefix/include/matchkey" -name '*.h' | sort)
exit $failed
