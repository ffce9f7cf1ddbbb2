// What zib's program tests share: the programs' paths, sounds made with sox, a mixed asset tree,
// and the console of a run without its timing.
#pragma once

#include "program_harness.h"

#include <map>
#include <string>
#include <vector>

const std::string ZIB = ZIB_PATH;
const std::string ZIBVOX = ZIBVOX_PATH;
const std::string ZIBFILE = ZIBFILE_PATH;
const std::string UNZIB = UNZIB_PATH;
const std::string SOX = SOX_PATH;
const fs::path SAMPLES = SAMPLES_DIR;

// Runs zib in the folder with the words of `line`.
Ran zib(const Folder& folder, const std::string& line);

// Runs sox in the folder with these arguments, and fails the test if sox fails.
void run_sox(const Folder& folder, const std::vector<std::string>& args);

// Makes `name` in the folder with sox: `seconds` of a 440 Hz sine at half of full scale, with
// these output options (e.g. "-r 44100 -c 2 -b 16").
void make_sound(const Folder& folder, const std::string& name, const std::string& options,
                double seconds = 0.5);

// A tree of assets of every kind below `top`: text, binary, 8-bit sounds of zibvox's kinds, a
// 16-bit stereo .WAV and a FLAC file, plus a hidden file, a hidden folder and a name ending in
// 'Z', which a walk leaves out. Gives the names below `top` that are packed, sorted.
std::vector<std::string> make_asset_tree(const Folder& folder, const std::string& top);

// Every regular file below `top`, by its path below it, with its bytes.
std::map<std::string, Bytes> tree_of(const fs::path& top);

// A console text with the seconds of the summary line taken out.
std::string without_seconds(const std::string& text);

// The name that packing gives a file: its last character replaced by 'Z'.
std::string packed_name(std::string name);

// Bytes as text, to compare with what a program printed.
std::string as_string(const Bytes& bytes);

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// Standard error of a run without -q: what comes before the summary (the errors, warnings and
// lines of -v), and the summary line, which comes last.
std::string before_summary(const std::string& err);
std::string summary_of(const std::string& err);

// An 8-bit mono PCM .WAV file of these samples.
Bytes wave_file(unsigned rate, const Bytes& samples);
