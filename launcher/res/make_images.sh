#!/bin/sh
# Draws the default skin and progress images into the folder given as $1.
# Output is byte for byte reproducible: no time chunks, no metadata.
# Usage: make_images.sh OUTPUT_DIR [CONVERT]
set -eu

out=${1:?usage: make_images.sh OUTPUT_DIR [CONVERT]}
convert=${2:-convert}
mkdir -p "$out"

png() {  # png NAME ARGS... : writes NAME in out as 8-bit RGBA without metadata
  name=$1
  shift
  "$convert" "$@" -strip -define png:exclude-chunks=date,time "PNG32:$out/$name"
}

# Skin, 1000 x 620: a body with rounded corners and a raised title tab on the
# top left (the irregular outline), on a soft shadow. The login page covers
# (331, 139)-(966, 569); the buttons sit at (909, 65) and (940, 65).
png bgc.png -size 1000x620 xc:none \
  -fill 'rgba(0,0,0,0.6)' \
  -draw 'roundrectangle 18,50 990,612 26,26' -draw 'roundrectangle 18,16 338,92 22,22' \
  -channel A -blur 0x7 +channel \
  \( -size 1000x620 xc:none -fill '#1b2740' -stroke '#5d7fb8' -strokewidth 2 \
     -draw 'roundrectangle 10,40 980,600 24,24' -draw 'roundrectangle 10,6 330,84 20,20' \
     -stroke none -draw 'rectangle 12,42 328,82' \
     -fill '#24365a' -draw 'rectangle 24,100 966,104' \
     -fill '#2a3f66' -draw 'roundrectangle 26,139 318,569 12,12' \
     -fill '#f0b400' -draw 'circle 52,44 52,30' -fill '#1b2740' -draw 'circle 52,44 52,37' \
     -fill '#c9d6ee' -draw 'rectangle 80,36 300,40' -draw 'rectangle 80,48 240,52' \
  \) -composite

# Buttons, 24 x 24: a rounded plate with a bar (minimise) or a cross (close).
button() {  # button NAME PLATE_COLOUR GLYPH_DRAW
  png "$1" -size 24x24 xc:none -fill "$2" -draw 'roundrectangle 0,0 23,23 5,5' \
    -stroke white -strokewidth 2 -fill none -draw "$3"
}
button min_n.png '#34476e' 'line 7,15 16,15'
button min_h.png '#4a78c8' 'line 7,15 16,15'
button close_n.png '#34476e' 'line 7,7 16,16 line 16,7 7,16'
button close_h.png '#d2323c' 'line 7,7 16,16 line 16,7 7,16'

# Progress window, 800 x 157, with two bars of 740 x 10 at (6, 123) and (6, 142).
png progress_vd_bg.png -size 800x157 gradient:'#22324f-#101828' \
  -fill '#0b111c' -draw 'rectangle 6,123 745,132' -draw 'rectangle 6,142 745,151' \
  -fill '#c9d6ee' -draw 'rectangle 24,30 380,36' -draw 'rectangle 24,48 260,52'
png progress_1.png -size 740x10 gradient:'#48d060-#1f8a3a'
png progress_2.png -size 740x10 gradient:'#4aa0ff-#1d5fc0'
