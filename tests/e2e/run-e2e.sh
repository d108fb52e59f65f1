#!/usr/bin/env bash
# Runs one console script against a fresh demo store and compares the transcript with the
# expected one beside it (SCRIPT.out). QV_E2E_UPDATE=1 writes the transcript instead.
#   run-e2e.sh BINDIR SCRIPT.cmd
# A line "#! ARGS" in the script adds qvhost options; "#= FILE" names a file the run must leave
# (relative to the run's folder) as a readable .xlsx (zip) file, or a PNG file when it ends in .png.
set -u
bindir=$(readlink -f "$1")
script=$(readlink -f "$2")
expected=${script%.cmd}.out
name=$(basename "$script" .cmd)
tmp=$(mktemp -d /tmp/qve2e.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$bindir/qvserver" init --demo --store "sqlite:$tmp/store.db" >/dev/null || { echo "e2e $name: cannot make the demo store"; exit 1; }
read -r -a args <<<"$(sed -n 's/^#! //p' "$script" | head -n 1)"
(cd "$tmp" && timeout 120 "$bindir/qvhost" --automation --echo --store "sqlite:$tmp/store.db" "${args[@]}" \
  <"$script" >"$tmp/out.raw" 2>"$tmp/err")
rc=$?
# Times of changes made during the run differ from run to run (as shown, and as the answers write them).
today=$(date +%Y-%m-%d)
yesterday=$(date -d yesterday +%Y-%m-%d)
sed -E "s/($today|$yesterday)[ T][0-9]{2}:[0-9]{2}:[0-9]{2}/<now>/g; s#$tmp#<tmp>#g" "$tmp/out.raw" >"$tmp/out"
if [ "${QV_E2E_UPDATE:-}" = 1 ]; then
  cp "$tmp/out" "$expected"
  echo "e2e $name: transcript written"
  exit 0
fi
status=0
if ! diff -u "$expected" "$tmp/out" >"$tmp/diff"; then
  first=$(cmp "$expected" "$tmp/out" 2>/dev/null | sed -n 's/.*line \([0-9]*\).*/\1/p')
  echo "e2e $name: the transcript differs from line ${first:-?}:"
  echo "  expected: $(sed -n "${first:-1}p" "$expected")"
  echo "  actual:   $(sed -n "${first:-1}p" "$tmp/out")"
  head -n 60 "$tmp/diff"
  status=1
fi
if [ $rc -ne 0 ]; then
  echo "e2e $name: qvhost exited with $rc"
  status=1
fi
for f in $(sed -n 's/^#= //p' "$script"); do
  case "$f" in
    *.png)
      if [ "$(head -c 8 "$tmp/$f" 2>/dev/null | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
        echo "e2e $name: $f is missing or not a PNG file"
        status=1
      fi ;;
    *)
      if ! unzip -l "$tmp/$f" >/dev/null 2>&1; then
        echo "e2e $name: $f is missing or not an .xlsx file"
        status=1
      fi ;;
  esac
done
if [ $status -ne 0 ]; then
  echo "--- qvhost's standard error:"
  tail -n 20 "$tmp/err"
  exit 1
fi
echo "e2e $name: transcript matches"
