#!/usr/bin/env bash
# Runs one end-to-end case of the PMD-85 programs under its own virtual X server.
#   run_e2e.sh <case>          (PMD_BIN_DIR and PMD_ROM name the programs and the firmware)
# xvfb-run -a moves on to the next free display when one is taken. -noreset keeps the server
# from resetting when a short-lived client (xdotool, xwd) is the last to disconnect, which
# would refuse a program that connects at that moment. -B: no bytecode files in the sources.
here=$(cd "$(dirname "$0")" && pwd)
exec xvfb-run -a -n $((300 + RANDOM % 400)) -s "-screen 0 640x400x24 -noreset" python3 -B "$here/e2e_pmd85.py" "$1"
