#!/bin/sh
# Runs one end-to-end test script: run.sh PYTHON SCRIPT [TOOL[:PACKAGE]...].
# When Python or a tool the script drives is missing, it says so and exits 77,
# which the test registration reports as skipped.
python=$1
script=$2
shift 2
if [ -z "$python" ] || [ ! -x "$python" ]; then
    python=$(command -v python3) || {
        echo "skipped: $(basename "$script") needs python3 (apt-get install python3)"
        exit 77
    }
fi
for need in "$@"; do
    tool=${need%%:*}
    package=${need#*:}
    command -v "$tool" >/dev/null || {
        echo "skipped: $(basename "$script") needs $tool (apt-get install $package)"
        exit 77
    }
done
exec "$python" "$script"
