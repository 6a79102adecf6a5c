#!/bin/sh
# Stands in for the desktop's opener in the Wine test prefix: records each address it is given,
# one per line, in $ZELTA_OPENER_LOG.
for a in "$@"; do printf '%s\n' "$a" >>"${ZELTA_OPENER_LOG:-/dev/null}"; done
