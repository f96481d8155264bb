#!/bin/sh
# Fails when a recipe in examples/README.md differs from its file in examples/: the
# fenced block after the line that links to the file must hold the file's
# contents exactly.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
status=0
for file in slurm/segment.sbatch slurm/submit.sh \
    parallel/segment.sh; do
    shown=$(mktemp)
    if ! awk -v link="]($file)" '
        inside && /^```/ { found = 1; exit }
        inside { print }
        linked && /^```/ { inside = 1 }
        index($0, link) { linked = 1 }
        END { exit !found }' "$repo/examples/README.md" > "$shown"; then
        echo "examples/README.md: no code block after a link to $file" >&2
        status=1
    elif ! diff -u --label "$file" --label "examples/README.md" "$repo/examples/$file" "$shown" >&2; then
        echo "examples/README.md shows $file otherwise than the file holds" >&2
        status=1
    fi
    rm -f "$shown"
done
exit $status
