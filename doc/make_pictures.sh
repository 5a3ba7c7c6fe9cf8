#!/usr/bin/env bash
# Makes the pictures the README shows: runs the main job on a real recording (the ventricular
# pressure and the ECG of ../shared/data/ventricular/prime_lv, cycle group 24 besides the first,
# every view) and copies the pictures it wrote into doc/: the data window and the views. Run it after ./build.sh run (it uses the Release build's
# quellmar; QUELLMAR=path/to/quellmar and DATA=path/to/data choose others).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
quellmar="${QUELLMAR:-$root/build/release/bin/quellmar}"
data="${DATA:-$root/../shared/data}"
record="$data/ventricular/prime_lv.hea"

if [ ! -x "$quellmar" ]; then
  echo "make_pictures.sh: no $quellmar (build it with ./build.sh run)" >&2
  exit 1
fi
if [ ! -f "$record" ]; then
  echo "make_pictures.sh: no recording $record (DATA names the data folder)" >&2
  exit 1
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$quellmar" --no-progress "$record" --signals "LVP,ECG II" --group 24 --views data,analysis,classifier,table \
  --output "$out" >/dev/null
for picture in data analysis analysis-group-24 classifier table; do
  cp "$out/$picture.png" "$here/$picture.png.part"
  mv "$here/$picture.png.part" "$here/$picture.png"
done
echo "make_pictures.sh: doc/data.png, doc/analysis.png, doc/analysis-group-24.png, doc/classifier.png, doc/table.png"
