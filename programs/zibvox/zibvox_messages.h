// zibvox's own console texts: the banner, the help text and the lines about the input's kind and
// its samples.
#pragma once

namespace zib {

constexpr char MSG_BANNER[] = "\nZIBVOX - sound packer for Tessivane modules, version 1.0\n";

// The help text, printed as these strings one after another.
constexpr const char* USAGE_LINES[] = {
    ("Compresses .SND (Sounder), .SOU (raw), .WAV (Windows) sound files\n"
     "for use in Tessivane modules.\n\n"),
    "usage : zibvox [-n] [-m] filename.ext\n",
    "        zibvox -?\n\n",
    "args  : -n   no compression\n",
    "        -m   max compression\n",
    "        -?   show help\n",
};

constexpr char MSG_CLEAR_CODES[] = "%lld clear codes.\n";

// A .WAV input of a kind that cannot be packed, and one without its signature.
constexpr char MSG_FORMAT_ERROR[] = "\n*** Format error: %d ***\n\n";
constexpr char MSG_CHANNELS_ERROR[] = "\n*** Number of Channels error: %d ***\n\n";
constexpr char MSG_BITS_ERROR[] = "\n*** BitsPerSample error: %d ***\n\n";
constexpr char MSG_FILE_TYPE_ERROR[] = "\n*** FILE TYPE ERROR ***\n\n";

// A header count above the samples that the input holds: what was there, of what was promised.
constexpr char MSG_SOUND_DATA_ENDS[] = "Sound data ends after %lld of %llu samples.\n";
// The input ended while its body was read: it shrank during the run.
constexpr char MSG_INPUT_SHRANK[] = "Input file %s ended before all its samples were read.\n";

} // namespace zib
