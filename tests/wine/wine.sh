#!/bin/sh
# Starts Wine with its arguments, the way every test and build step does.
#
# Wine claims fixed addresses for what Windows keeps there (the shared user
# data page at 0x7ffe0000 among them) once the loader's heap has grown, and
# the kernel starts that heap anywhere in the gigabyte above the loader
# (0x7d00_0000 to 0xbd00_0000). About one start in 6,000 begins it just
# below 0x7ffe0000, grows it over that page, and ends at once with status 1,
# having printed only "failed to map the shared user data: c0000018".
# Without address randomisation the heap starts right after the loader, on
# every start; the programs Wine starts in turn inherit that.
exec setarch "$(uname -m)" --addr-no-randomize wine "$@"
