#!/bin/sh
# Starts Wine with its arguments, the way every test and build step does.
#
# Wine claims fixed addresses for what Windows keeps there (the shared user
# data page at 0x7ffe0000 among them) after the kernel has set up its loader,
# whose heap the kernel places anywhere in the gigabyte above the loader
# (0x7d00_0000 to 0xbd00_0000). About one start in a thousand finds the heap
# in Windows' place and ends at once with status 1, having printed only
# "failed to map the shared user data: c0000018". Without address
# randomisation the heap follows the loader, clear of it, on every start;
# the personality is inherited by the programs Wine starts in turn.
exec setarch "$(uname -m)" --addr-no-randomize wine "$@"
