#!/bin/sh
# Remakes the derived sources of the sample media from Debian's xplanet-images and
# sound-theme-freedesktop (tools-time inputs; the build reads only the files made here).
set -eu
cd "$(dirname "$0")"
earth=/usr/share/xplanet/images/earth.jpg
sounds=/usr/share/sounds/freedesktop/stereo
ff="ffmpeg -nostdin -hide_banner -loglevel error -y -bitexact"
$ff -i $earth -vf scale=1024:512:flags=area -q:v 4 earth_1024.jpg
# Launch-site maps: 320 x 240 equirectangular crops of the 2048 x 1024 map (5.69 pixels a degree)
# centred on each site's published coordinates: name latitude longitude.
while read -r name lat lon; do
  x=$(awk -v l="$lon" 'BEGIN { v = int((l + 180) * 2048 / 360 - 160); if (v < 0) v = 0; if (v > 1728) v = 1728; print v }')
  y=$(awk -v l="$lat" 'BEGIN { v = int((90 - l) * 1024 / 180 - 120); if (v < 0) v = 0; if (v > 784) v = 784; print v }')
  $ff -i $earth -vf "crop=320:240:$x:$y" -q:v 4 "site_$name.jpg"
done <<SITES
baikonur 45.965 63.305
canaveral 28.573 -80.649
kourou 5.236 -52.769
plesetsk 62.925 40.577
tanegashima 30.400 130.970
SITES
$ff -i $sounds/audio-volume-change.oga -ac 1 -ar 22050 -sample_fmt s16 -t 0.25 click.wav
$ff -i $sounds/bell.oga -ac 1 -ar 22050 -sample_fmt s16 -t 1.5 alert.wav
