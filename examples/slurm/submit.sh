#!/bin/sh
# Submits segment.sbatch, kept beside this script, as a job array of one
# task per line of inputs.txt, at most 50 running at once. Run it in the
# folder that holds inputs.txt; the results, reports and logs go there.
# Options go to varnix-segment: submit.sh --overwrite
set -eu
count=$(wc -l < inputs.txt)
if [ "$count" -eq 0 ]; then
    echo "inputs.txt lists no files" >&2
    exit 1
fi
mkdir -p segmented reports logs
sbatch --array="1-$count%50" "$(dirname "$0")/segment.sbatch" "$@"
