#!/usr/bin/env bash
# Packs PNG images into one .ico file (each image stored as PNG, 32 bits per
# pixel), the form the resource compiler turns into an icon group.
# Usage: make-icon-group.sh OUT.ico IMAGE.png...
set -euo pipefail
out=$1
shift

u8() { printf "\\x$(printf %02x "$1")"; }
u16() { u8 $(($1 & 255)); u8 $(($1 >> 8 & 255)); }
u32() { u16 $(($1 & 65535)); u16 $(($1 >> 16 & 65535)); }
# A PNG's width and height: big-endian words at bytes 16 and 20.
png_word() { od -An -tu1 -j "$2" -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}'; }

{
  u16 0
  u16 1
  u16 $#
  offset=$((6 + 16 * $#))
  for png in "$@"; do
    [[ "$(od -An -c -j1 -N3 "$png" | tr -d ' ')" == PNG ]] || { echo "not a PNG: $png" >&2; exit 1; }
    width=$(png_word "$png" 16)
    height=$(png_word "$png" 20)
    size=$(stat -c %s "$png")
    u8 $((width % 256))
    u8 $((height % 256))
    u8 0
    u8 0
    u16 1
    u16 32
    u32 "$size"
    u32 "$offset"
    offset=$((offset + size))
  done
  cat "$@"
} >"$out.tmp"
mv "$out.tmp" "$out"
