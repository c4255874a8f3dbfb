# The environment of every Wine process in the batch file tests; sourced
# with the state folder as its argument.
export WINEPREFIX="$1/prefix"
export WINEDEBUG=-all
export LOCPATH="$1/locale"
export LANG=zh_CN.UTF-8
export LC_ALL=zh_CN.UTF-8
