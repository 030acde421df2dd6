#!/bin/sh
# What another process of the host could do to a setup program's staged write under Wine: as soon
# as a staging file vyk*.tmp appears below FOLDER (watched with inotify), its name is swapped for a
# link (KIND "symbolic") or a hard link (KIND "hard") to OUTSIDE. Writes READY once watching; ends
# when a file named "stop" appears in FOLDER, or after two minutes without events.
# Usage: staging-racer.sh FOLDER KIND OUTSIDE READY
folder=$1 kind=$2 outside=$3 ready=$4
case "$kind" in
symbolic) option=-sf ;;
*) option=-f ;;
esac
swap() { ln "$option" "$outside" "$1"; }
inotifywait -m -r -t 120 -e create --format '%w%f' "$folder" 2>"$ready.log" | while read -r path; do
    case "$path" in
    */stop) break ;;
    */vyk*.tmp) [ -L "$path" ] || [ "$path" -ef "$outside" ] || swap "$path" ;;
    esac
    # The watch on a new folder may come after its first file.
    if [ -d "$path" ]; then
        for file in "$path"/vyk*.tmp; do
            [ -e "$file" ] && ! [ -L "$file" ] && ! [ "$file" -ef "$outside" ] && swap "$file"
        done
    fi
done &
while ! grep -q "Watches established" "$ready.log" 2>/dev/null; do sleep 0.05; done
: >"$ready"
wait
