#!/usr/bin/env bash
# Placeholder: the program and its simulated amplifier arrive with the main window.
echo "run: the program is not built yet; scripts/test.sh builds and tests what exists." >&2
exit 1
