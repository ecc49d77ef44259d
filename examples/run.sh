#!/bin/sh
# Runs trawlex from the build folder given as $1 on the bundled example: makes the example
# base (an echo area of 35 messages) in that folder and runs the example scripts on it.
set -e
build=${1:-build}
here=$(dirname "$0")
out="$build/example"
mkdir -p "$out"
"$build/make_example_base" "$out/linux_talk"

# Runs trawlex; exit code 1 (found) and 0 (nothing found) are both fine here.
run() {
  echo
  echo "\$ trawlex $*"
  rc=0
  "$build/trawlex" "$@" || rc=$?
  [ "$rc" -le 1 ] || { echo "trawlex ended with exit code $rc" >&2; exit "$rc"; }
}

# Texts are in code page 866 with CR line ends (CR LF in the writer's own lines); show them
# with the terminal's line ends, and in its character set where iconv can.
show() {
  if command -v iconv >/dev/null 2>&1 && iconv -f CP866 "$1" >/dev/null 2>&1; then
    iconv -f CP866 "$1"
  else
    cat "$1"
  fi | sed 's/\r$//' | tr '\r' '\n'
}

# 1. The moderator's January mail as a text export.
run /BF "$out/linux_talk" /SF "$here/moderator.scr" /RF "$out/moderator.txt" /NA /NK
echo
echo "--- the first message of $out/moderator.txt:"
show "$out/moderator.txt" | sed -n '1,16p'

# 2. Hardware questions as an index of numbers; then the answers among them, read through
#    that index as a list, as bare texts. The second script comes from standard input.
run /BF "$out/linux_talk" /SF "$here/hardware.scr" /RI "$out/hardware.idx" /NA /NP
echo "--- $out/hardware.idx:"
tr -d '\r' < "$out/hardware.idx"
echo 'SUBJ("Re:")' | run /BF "$out/linux_talk" /SF /IF "$out/hardware.idx" \
  /RF "$out/answers.txt" /NA /NH /NK /NP
echo "--- $out/answers.txt:"
show "$out/answers.txt"

# 3. Messages in the writer's own words, newest first, at most three.
run /BF "$out/linux_talk" /SF "$here/own_words.scr" /RI "$out/own_words.idx" /NA /NP /BACK \
  /MAX 3

# 4. Messages in code page 866 copied into a new JAM base.
rm -f "$out/cyrillic.JHR" "$out/cyrillic.JDT" "$out/cyrillic.JDX"
run /BF "$out/linux_talk" /SF "$here/cyrillic.scr" /RJ "$out/cyrillic" /NP
echo "--- the copy is the JAM base $out/cyrillic:"
ls -l "$out"/cyrillic.*
