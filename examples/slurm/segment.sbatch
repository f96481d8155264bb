#!/bin/bash
#SBATCH --job-name=varnix
#SBATCH --cpus-per-task=4
#SBATCH --mem=4G
#SBATCH --time=00:30:00
#SBATCH --output=logs/%A_%a.log
# Task N segments line N of inputs.txt. The result goes to the input's
# folder under segmented/, so that inputs of the same name in different
# folders do not collide. Options after the script's name go to
# varnix-segment: sbatch --array=7 segment.sbatch --overwrite
input=$(sed -n "${SLURM_ARRAY_TASK_ID}p" inputs.txt)
varnix-segment --classes 3 --beta 7.5 --threads "$SLURM_CPUS_PER_TASK" "$@" \
    "$input" --output-dir "segmented/$(dirname "$input")" \
    --report "reports/task-${SLURM_ARRAY_TASK_ID}.csv"
