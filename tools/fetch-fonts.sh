#!/bin/sh
# Re-takes the fonts App ships (vintor_connect/assets/fonts) from their registry packages.
# Nothing fetches fonts at run time; this script is only for refreshing the committed files.
#
#   file                               package (registry)                       version  file in it
#   Montserrat_400Regular.ttf          @expo-google-fonts/montserrat (npm)      0.4.2    400Regular/Montserrat_400Regular.ttf
#   Montserrat_500Medium.ttf           @expo-google-fonts/montserrat (npm)      0.4.2    500Medium/Montserrat_500Medium.ttf
#   Montserrat_600SemiBold.ttf         @expo-google-fonts/montserrat (npm)      0.4.2    600SemiBold/Montserrat_600SemiBold.ttf
#   Montserrat_700Bold.ttf             @expo-google-fonts/montserrat (npm)      0.4.2    700Bold/Montserrat_700Bold.ttf
#   OFL-Montserrat.txt                 @expo-google-fonts/montserrat (npm)      0.4.2    LICENSE_FONT
#   MaterialSymbolsRounded-300.ttf     @material-symbols/font-300 (npm)         0.47.5   material-symbols-rounded.woff2, unpacked
#   LICENSE-MaterialSymbols.txt        @material-symbols/font-300 (npm)         0.47.5   LICENSE
#   DejaVuSansMono.ttf                 fonts-dejavu-core (Debian 12)            2.37-6   usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
#   LICENSE-DejaVu.txt                 fonts-dejavu-core (Debian 12)            2.37-6   usr/share/doc/fonts-dejavu-core/copyright
#
# Only the weights the views use are kept: Montserrat 400 to 700, the symbols at weight 300.
# The icon font is unpacked from WOFF2 by tools/woff2_to_ttf.c: registering and opening it then
# costs the program's start no decoding.
# Needs npm, apt-get (Debian's archive), a C compiler and FreeType's headers; run from anywhere.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/vintor_connect/assets/fonts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

cd "$work"
npm pack --silent @expo-google-fonts/montserrat@0.4.2 >/dev/null
npm pack --silent @material-symbols/font-300@0.47.5 >/dev/null
mkdir montserrat symbols
tar xzf expo-google-fonts-montserrat-0.4.2.tgz -C montserrat
tar xzf material-symbols-font-300-0.47.5.tgz -C symbols

for weight in 400Regular 500Medium 600SemiBold 700Bold; do
    cp "montserrat/package/$weight/Montserrat_$weight.ttf" "$out/"
done
cp montserrat/package/LICENSE_FONT "$out/OFL-Montserrat.txt"
cc -O2 -o woff2_to_ttf "$here/tools/woff2_to_ttf.c" $(pkg-config --cflags --libs freetype2)
./woff2_to_ttf symbols/package/material-symbols-rounded.woff2 "$out/MaterialSymbolsRounded-300.ttf"
cp symbols/package/LICENSE "$out/LICENSE-MaterialSymbols.txt"

apt-get download fonts-dejavu-core=2.37-6 >/dev/null
dpkg-deb -x fonts-dejavu-core_2.37-6_all.deb dejavu
cp dejavu/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$out/"
cp dejavu/usr/share/doc/fonts-dejavu-core/copyright "$out/LICENSE-DejaVu.txt"

ls -l "$out"
