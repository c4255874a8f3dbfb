#!/usr/bin/env bash
# Lays out the Windows programs as they ship: the .exe files, every Qt and
# MinGW-w64 runtime DLL they load (found by reading their import tables,
# and those of what they import), and the platforms/ plugin. What Windows
# itself has (KERNEL32.dll and the like) is not found in the search folders
# and so stays out. Beside them: the project's licence, Qt's (LGPL-3, with
# the GPL-3 it adds to), where the source of that Qt comes from, and the
# notice of each MinGW-w64 runtime DLL (zlib, libwinpthread, libstdc++ and
# libgcc with the GCC runtime exception): its Debian package's copyright.
#   windows_bundle.sh OUT_DIR QT_DIR QT_SOURCE_VERSION OBJDUMP COMPILER PROGRAM.exe...
# QT_SOURCE_VERSION: the version of Debian's qt6-base source package that
# script/build-windows-qt built QT_DIR from.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$1" qt="$2" qt_source="$3" objdump="$4" compiler="$5"
shift 5

search=("$qt/bin")
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll; do
  found="$("$compiler" -print-file-name="$dll")"
  [[ "$found" == */* ]] && search+=("$(dirname "$(realpath "$found")")")
done

rm -rf "$out"
mkdir -p "$out/platforms"
for program in "$@"; do cp "$program" "$out/"; done
cp "$qt/plugins/platforms/qwindows.dll" "$out/platforms/"

# Each file's imports, until nothing new turns up.
declare -A bundled=() notices=()
queue=("$out"/*.exe "$out/platforms/qwindows.dll")
while ((${#queue[@]})); do
  file="${queue[0]}"
  queue=("${queue[@]:1}")
  while read -r name; do
    key="${name,,}"
    [[ -n "${bundled[$key]:-}" ]] && continue
    for dir in "${search[@]}"; do
      if [[ -f "$dir/$name" ]]; then
        cp "$dir/$name" "$out/"
        bundled[$key]=1
        [[ "$dir" == "$qt/bin" ]] || notices[$(realpath "$dir/$name")]=1
        queue+=("$out/$name")
        break
      fi
    done
  done < <("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
done

# Debian's MinGW runtime DLLs and the Qt build carry their symbols; what
# ships runs without them (libstdc++ alone shrinks from 23 MB to 2 MB).
find "$out" -type f -name '*.dll' -o -type f -name '*.exe' |
  while read -r file; do "${objdump%objdump}strip" --strip-unneeded "$file"; done

# Licences, with Windows line ends for Notepad.
crlf() { sed 's/$/\r/'; }
mkdir -p "$out/licenses"
crlf < "$here/../LICENSE" > "$out/LICENSE.txt"
crlf < /usr/share/common-licenses/LGPL-3 > "$out/licenses/Qt-LGPL-3.txt"
crlf < /usr/share/common-licenses/GPL-3 > "$out/licenses/GPL-3.txt"
# A DLL whose package is not named here has no notice yet: the layout fails
# rather than ship it without one.
for dll in "${!notices[@]}"; do
  package="$(dpkg-query -S "$dll" | cut -d: -f1)"
  case "$package" in
    libz-mingw-w64) notice=zlib.txt ;;
    mingw-w64-x86-64-dev) notice=mingw-w64-winpthreads.txt ;;
    gcc-mingw-w64-x86-64-posix-runtime | gcc-mingw-w64-x86-64-win32-runtime) notice=GCC-runtime.txt ;;
    *) echo "windows_bundle.sh: no notice for $dll (package $package)" >&2; exit 1 ;;
  esac
  crlf < "/usr/share/doc/$package/copyright" > "$out/licenses/$notice"
done
qt_version="${qt_source%%+*}"
sed -e "s/@QT_VERSION@/$qt_version/g" -e "s/@QT_SOURCE@/$qt_source/g" \
    -e "s/@QT_SOURCE_URL@/${qt_source//+/%2B}/g" -e "s/@QT_SERIES@/${qt_version%.*}/g" \
    "$here/windows-qt-source.txt.in" | crlf > "$out/licenses/Qt-source.txt"
