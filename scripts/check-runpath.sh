#!/usr/bin/env bash
# Fails when an ELF program or library under the given folders has a run path entry that the
# loader would resolve against the working folder: an empty entry (a leading, doubled or trailing
# colon), "." or any other relative path. Entries must be absolute or start with $ORIGIN.
#   scripts/check-runpath.sh DIR...
set -uo pipefail
status=0 checked=0
while IFS= read -r -d '' f; do
  [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
  checked=$((checked + 1))
  while IFS= read -r path; do
    [ -n "$path" ] || continue
    entries=()
    IFS=: read -r -a entries <<<"$path:"  # the extra colon keeps a trailing empty entry
    # read drops one trailing empty field: the appended colon makes that the one dropped.
    for e in "${entries[@]}"; do
      case "$e" in
        '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'* | /*) ;;
        *) echo "check-runpath: $f has the run path '$path' (entry '${e}' is relative to the working folder)"; status=1 ;;
      esac
    done
  done < <(readelf -d "$f" 2>/dev/null | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
done < <(find "$@" -type f -print0)
if [ "$checked" -eq 0 ]; then
  echo "check-runpath: no ELF file under $*"
  exit 1
fi
[ $status -eq 0 ] && echo "check-runpath: $checked ELF files, every run path entry absolute or \$ORIGIN-relative"
exit $status
