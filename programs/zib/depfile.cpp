// Dependency files: names escaped as make and Ninja read them, written whole.
#include "depfile.h"

#include "output_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zib {

bool make_word(const std::string& name, std::string& word) {
    word.clear();
    if (name.empty() || name.back() == '\\') return false;
    std::size_t backslashes = 0; // those just written, not yet followed by another byte
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '\n' || c == '\r' || c == '\t' || c == '\0') return false;
        // A colon ends a target, but for a drive's ("D:/assets").
        if (c == ':' && !(i == 1 && std::isalpha(static_cast<unsigned char>(name[0]))))
            return false;
        if (c == ' ' || c == '#') {
            word.append(backslashes, '\\'); // each one before the escape is doubled
            word += '\\';
        } else if (c == '$') {
            word += '$';
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
        word += c;
    }
    return true;
}

bool depfile_text(const std::vector<std::string>& targets,
                  const std::vector<std::string>& prerequisites, std::string& text,
                  std::string& problem) {
    std::string word;
    text.clear();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!make_word(targets[i], word)) {
            problem = "a name that make cannot read: " + targets[i];
            return false;
        }
        text += (i ? " \\\n" : "") + word;
    }
    text += ":";
    std::string rules;
    for (const std::string& name : prerequisites) {
        if (!make_word(name, word)) {
            problem = "a name that make cannot read: " + name;
            return false;
        }
        text += " \\\n  " + word;
        // A '%' would make the empty rule one for every name of its pattern.
        if (name.find('%') == std::string::npos) rules += "\n" + word + ":\n";
    }
    text += "\n" + rules;
    return true;
}

bool write_whole_text(const std::string& path, const std::string& text, std::string& problem) {
    OutputTarget target;
    if (!find_output_target(target, path.c_str())) {
        problem = "name too long";
        return false;
    }
    if (target.place != OutputPlace::new_file && target.place != OutputPlace::regular_file) {
        problem = "not a regular file; nothing written";
        return false;
    }
    OutputFile output;
    if (!open_output_file(output, target, "zib")) {
        problem = std::string("cannot create: ") + std::strerror(errno);
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), output.stream.get());
    if (commit_output_file(output, true)) return true;
    problem = std::string("cannot write: ") + std::strerror(errno ? errno : EIO);
    return false;
}

} // namespace zib
