#!/bin/sh
# objcopy for CPack's debug-symbol split: when it strips a program or library, the compiler's
# .comment and .note sections go too, as dh_strip removes them; everything else is objcopy's.
if [ "$1" = "--strip-unneeded" ]; then
  shift
  exec objcopy --strip-unneeded --remove-section=.comment --remove-section=.note "$@"
fi
exec objcopy "$@"
