#!/usr/bin/env bash
# Makes the signature suite's files with the real minisign, here, once; they
# are committed as they came out. A run makes new keys, so every file changes.
set -euo pipefail
cd "$(dirname "$0")"
other=$(mktemp -d)
trap 'rm -rf "$other"' EXIT

rm -f key.pub key.sec
minisign -G -W -p key.pub -s key.sec >/dev/null
minisign -G -W -p "$other/key.pub" -s "$other/key.sec" >/dev/null
printf 'installer bytes\n' >data
: >empty
minisign -S -s key.sec -m data -x data.ed >/dev/null
minisign -S -l -s key.sec -m data -x data.legacy >/dev/null
minisign -S -s key.sec -m empty -x empty.ed >/dev/null
minisign -S -s "$other/key.sec" -m data -x data.other >/dev/null
# A signature whose global signature line holds "//": signed again with
# another trusted comment until one does.
for i in $(seq 2000); do
  minisign -S -s key.sec -m data -x slashes.ed -t "try $i" >/dev/null
  sed -n 4p slashes.ed | grep -q // && exit 0
done
echo "make.sh: no global signature with // in 2000 tries" >&2
exit 1
