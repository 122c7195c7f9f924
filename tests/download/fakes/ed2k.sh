#!/bin/sh
# A pretended ed2k command of amule-utils; STATE keeps its arguments.
S='@STATE@'
PATH=/usr/bin:/bin
{ for a in "$@"; do printf '%s\n' "$a"; done; echo '--'; } >> "$S/ed2k-runs"
if [ "$1" != "--config-dir" ] && [ "$1" != "-c" ]; then printf 'Bad parameter value:\n\t%s\n' "$1"; exit 1; fi
dir=$2
link=$3
case "$link" in
ed2k://\|file\|*) ;;
*) printf 'Unknown or invalid link-type:\n\t%s\n' "$link"; exit 1 ;;
esac
hash=$(printf '%s' "$link" | cut -d'|' -f5)
if [ ${#hash} -ne 32 ]; then printf 'Invalid file-link, invalid link format:\n\t%s\n' "$link"; exit 1; fi
if ! { printf '%s\n' "$link" >> "$dir/ED2KLinks"; } 2>/dev/null; then
  echo "ERROR! Failed to open $dir/ED2KLinks for writing!"
  exit 1
fi
echo "Link successfully queued."
