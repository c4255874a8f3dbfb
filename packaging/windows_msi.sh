#!/usr/bin/env bash
# Builds the Windows installer from the laid-out bundle with msitools:
# wixl-heat lists the bundle's files as the component group BundleFiles,
# wixl builds them with trelvo.wxs into one MSI.
#   windows_msi.sh OUT.msi BUNDLE_DIR TRELVO_WXS ICON
set -euo pipefail
out="$(realpath -m "$1")" bundle="$(realpath "$2")" wxs="$(realpath "$3")" icon="$(realpath "$4")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# wixl finds sources only by paths relative to the folder it runs in.
ln -s "$bundle" "$work/bundle"
cp "$icon" "$work/trelvo.ico"
mkdir -p "$(dirname "$out")"
cd "$work"
find -L bundle -type f | LC_ALL=C sort |
  wixl-heat -p bundle/ --component-group BundleFiles --var var.BundleDir --directory-ref INSTALLDIR --win64 \
    > files.wxs
wixl -a x64 -D BundleDir=bundle -D Win64=yes -D IconFile=trelvo.ico -o "$out.part" "$wxs" files.wxs
# wixl can say it failed and still end with 0: the file it leaves tells.
[[ -s "$out.part" ]] || { echo "windows_msi.sh: wixl wrote no $out" >&2; exit 1; }
mv "$out.part" "$out"
