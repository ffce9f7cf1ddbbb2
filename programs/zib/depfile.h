// The dependency file of a run (--depfile): what it wrote, and every file and folder it read, in
// the syntax of make's rules, which Ninja's depfiles share.
#pragma once

#include <string>
#include <vector>

namespace zib {

// A name as a word of a make rule, as make and Ninja read it back: a space or '#' behind a
// backslash (the backslashes before it doubled), '$' doubled. False for a name that one of them
// cannot read: one with a newline, a carriage return or a tab, a colon (but for a drive's, as in
// "D:/assets"), or a backslash at its end.
bool make_word(const std::string& name, std::string& word);

// The rule "TARGETS: PREREQUISITES", one name a line, and an empty rule for each prerequisite
// (but those with a '%', which would make it a pattern), so that make goes on when one of them
// is gone, as compilers' -MP does. False with `problem`
// naming what cannot be written.
bool depfile_text(const std::vector<std::string>& targets,
                  const std::vector<std::string>& prerequisites, std::string& text,
                  std::string& problem);

// Writes the text whole to `path` (through a temporary file renamed into place); false with
// `problem` set when it cannot be.
bool write_whole_text(const std::string& path, const std::string& text, std::string& problem);

} // namespace zib
