#!/bin/sh
# Writes LoopyMusic.wav, the speaker-test sound: a short plucked tune of 16 notes, 48000 Hz,
# mono, signed 16-bit, in a 44-byte WAVE header (the player reads the sound from byte 42).
# Run it again after changing the tune: sh make_test_sound.sh
set -eu
cd "$(dirname "$0")"
tune=""
for note in C4 E4 G4 C5 G4 E4 C4 G3 A3 C4 E4 A4 E4 C4 A3 G3; do
  [ -z "$tune" ] || tune="$tune :"
  tune="$tune synth 0.19 pluck $note vol 0.5 fade q 0.005 0.19 0.04 pad 0 0.01"
done
# Without dither the file is the same on every run; the final gain leaves 6 dB of headroom.
# shellcheck disable=SC2086
sox -D -n -r 48000 -c 1 -b 32 -e floating-point tmp-notes.wav $tune
sox -D tmp-notes.wav -r 48000 -c 1 -b 16 -e signed-integer LoopyMusic.wav norm -6
rm -f tmp-notes.wav
