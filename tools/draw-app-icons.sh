#!/bin/sh
# Draws the program's icon for the desktop (the hicolor theme's usual sizes, PNG): the tray's
# white handset on the program's teal, as tools/draw-tray-icons.sh draws it, from the shipped
# icon font. Each size is scaled down from one large drawing; up to 64 pixels the handset's
# line is drawn thicker first, so that it still reads at 16 pixels.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
font="$here/vintor_connect/assets/fonts/MaterialSymbolsRounded-300.ttf"
out="$here/desktop/icons/hicolor"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
master() { # thickening (pixels of the 1024-pixel drawing) file
  convert -size 1024x1024 xc:none -fill '#17695c' -draw "roundrectangle 32,32 991,991 224,224" \
    \( -background none -fill white -font "$font" -pointsize 768 label:"$(printf '\356\202\260')" \
       -trim -resize 640x640 -morphology Dilate "Disk:$1" \) -gravity center -composite "$2"
}
master 1 "$work/large.png"
master 14 "$work/medium.png"
master 30 "$work/small.png"
for size in 16 22 24 32 48 64 128 256 512; do
  drawing="$work/large.png"
  [ "$size" -le 64 ] && drawing="$work/medium.png"
  [ "$size" -le 32 ] && drawing="$work/small.png"
  mkdir -p "$out/${size}x${size}/apps"
  convert "$drawing" -filter Lanczos -resize "${size}x${size}" -strip -depth 8 \
    "PNG32:$out/${size}x${size}/apps/vintor-doduror.png"
done
