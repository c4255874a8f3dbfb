#!/usr/bin/env bash
# Lays out the Windows programs as they ship: the .exe files, every Qt and
# MinGW-w64 runtime DLL they load (found by reading their import tables,
# and those of what they import), and the platforms/ plugin. What Windows
# itself has (KERNEL32.dll and the like) is not found in the search folders
# and so stays out.
#   windows_bundle.sh OUT_DIR QT_DIR OBJDUMP COMPILER PROGRAM.exe...
set -euo pipefail
out="$1" qt="$2" objdump="$3" compiler="$4"
shift 4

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
declare -A bundled=()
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
