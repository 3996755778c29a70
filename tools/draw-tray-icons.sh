#!/bin/sh
# Draws the two tray icons (64x64 PNG) from the shipped icon font: the handset on the
# program's teal, and the ringing handset on orange with a light ring around it.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
font="$here/vintor_connect/assets/fonts/MaterialSymbolsRounded-300.ttf"
out="$here/vintor_connect/assets/icons/tray"
mkdir -p "$out"
draw() { # colour glyph file
  convert -size 64x64 xc:none -fill "$1" -draw "roundrectangle 2,2 61,61 14,14" \
    \( -background none -fill white -font "$font" -pointsize 48 label:"$2" -trim \
       -resize 44x44 \) -gravity center -composite "$3"
}
draw '#17695c' "$(printf '\356\202\260')" "$out/tray_template.png"          # call
draw '#e8590c' "$(printf '\356\203\221')" "$out/tray_template_ringing.png"  # ring_volume
