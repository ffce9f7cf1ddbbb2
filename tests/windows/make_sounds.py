#!/usr/bin/env python3
"""Writes a short stereo sound as FLAC, Ogg Vorbis, Opus and MP3 with the machine's libsndfile.

The Windows zib converts them beside the Linux one, which must give the same bytes; sox writes
neither Opus nor MP3, libsndfile writes all four. make_sounds.py FOLDER
"""
import ctypes
import ctypes.util
import math
import pathlib
import sys

# libsndfile's format words: the container, then the encoding within it.
FORMATS = {
    "SINE.FLAC": (0x170000 | 0x0002, 44100),  # FLAC, 16-bit
    "SINE.OGG": (0x200000 | 0x0060, 44100),  # Ogg, Vorbis
    "SINE.OPUS": (0x200000 | 0x0064, 48000),  # Ogg, Opus (48 kHz, as Opus codes)
    "SINE.MP3": (0x230000 | 0x0082, 44100),  # MPEG, layer III
}
SFM_WRITE = 0x20
CHANNELS = 2


class SfInfo(ctypes.Structure):
    _fields_ = [
        ("frames", ctypes.c_int64),
        ("samplerate", ctypes.c_int),
        ("channels", ctypes.c_int),
        ("format", ctypes.c_int),
        ("sections", ctypes.c_int),
        ("seekable", ctypes.c_int),
    ]


def samples(rate: int) -> "ctypes.Array[ctypes.c_short]":
    """Half a second: 440 Hz on the left, a rising tone on the right, at half the full scale."""
    frames = rate // 2
    data = (ctypes.c_short * (frames * CHANNELS))()
    for i in range(frames):
        t = i / rate
        data[2 * i] = int(16000 * math.sin(2 * math.pi * 440 * t))
        data[2 * i + 1] = int(16000 * math.sin(2 * math.pi * (300 + 400 * t) * t))
    return data


def main() -> int:
    folder = pathlib.Path(sys.argv[1])
    name = ctypes.util.find_library("sndfile")
    if name is None:
        print("make_sounds.py: no libsndfile", file=sys.stderr)
        return 1
    sndfile = ctypes.CDLL(name)
    sndfile.sf_open.restype = ctypes.c_void_p
    sndfile.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SfInfo)]
    sndfile.sf_writef_short.restype = ctypes.c_int64
    sndfile.sf_writef_short.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    sndfile.sf_close.argtypes = [ctypes.c_void_p]
    sndfile.sf_strerror.restype = ctypes.c_char_p
    sndfile.sf_strerror.argtypes = [ctypes.c_void_p]
    for file_name, (format_word, rate) in FORMATS.items():
        info = SfInfo(0, rate, CHANNELS, format_word, 0, 0)
        path = str(folder / file_name).encode()
        handle = sndfile.sf_open(path, SFM_WRITE, ctypes.byref(info))
        if not handle:
            print(f"make_sounds.py: {file_name}: {sndfile.sf_strerror(None).decode()}",
                  file=sys.stderr)
            return 1
        data = samples(rate)
        frames = len(data) // CHANNELS
        written = sndfile.sf_writef_short(handle, data, frames)
        sndfile.sf_close(handle)
        if written != frames:
            print(f"make_sounds.py: {file_name}: wrote {written} of {frames} frames",
                  file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
