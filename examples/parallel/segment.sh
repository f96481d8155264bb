#!/bin/sh
# Segments every file listed in inputs.txt, one per line, on the hosts in
# hosts.txt, one per line: 8/node1 runs 8 files at once on node1, and :
# stands for this host. Run it in the project folder, which every host must
# see at the same path, with varnix-segment on every host's PATH. The
# result goes to the input's folder under segmented/; {#} is parallel's job
# number, so each input has a report of its own. Options go to
# varnix-segment: segment.sh --overwrite
set -eu
mkdir -p segmented reports logs
parallel --sshloginfile hosts.txt --workdir "$PWD" --joblog logs/parallel.log \
    varnix-segment --classes 3 --beta 7.5 --threads 1 --quiet "$@" {} \
    --output-dir 'segmented/{//}' --report 'reports/{#}.csv' :::: inputs.txt
