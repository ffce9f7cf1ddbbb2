// The manifest as JSON: written with one entry to a line, read strictly, every field checked.
#include "manifest.h"

#include "json.h"

#include <cctype>
#include <initializer_list>

namespace zib {

namespace {

std::string options_text(const ManifestEntry& entry) {
    if (!entry.sound) return ", \"parse\": \"" + entry.parse + "\"";
    return ", \"body\": \"" + entry.body +
           "\", \"rate\": " + (entry.rate ? std::to_string(entry.rate) : "null");
}

std::string entry_text(const ManifestEntry& entry) {
    std::string text = "{";
    text += json_name_member("input", entry.input);
    text += ", " + json_name_member("output", entry.output);
    text += std::string(", \"kind\": \"") + (entry.sound ? "sound" : "file") + "\"";
    text += options_text(entry);
    text += ", \"input_size\": " + std::to_string(entry.input_size);
    text += ", \"output_size\": " + std::to_string(entry.output_size);
    text += ", \"input_sha256\": \"" + entry.input_sha256;
    text += "\", \"output_sha256\": \"" + entry.output_sha256 + "\"}";
    return text;
}

bool is_sha256(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
    return true;
}

// A byte below space or DEL: no name that zib records holds one, and a NUL would cut the name
// short where the system takes it.
bool has_control_byte(const std::string& path) {
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// A drive's letter and colon at the start ("C:\x", "Z:x", "Z:/x"), which Windows takes as
// another disk whatever folder it is joined to.
bool starts_with_drive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// A form that no system should take from a manifest, which travels between them: a backslash
// (a separator on Windows, and with it its UNC and device prefixes), a control byte, and "-",
// which names standard input or output.
bool foreign_form(const std::string& path) {
    return path.find('\\') != std::string::npos || has_control_byte(path) || path == "-";
}

// A path that stays inside the folder it is taken below: relative, '/' between its parts, each
// a plain name, on every system.
bool stays_inside(const std::string& path) {
    if (path.empty() || path[0] == '/' || foreign_form(path) || starts_with_drive(path))
        return false;
    std::size_t at = 0;
    for (;;) {
        std::size_t slash = path.find('/', at);
        std::string part =
            path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        at = slash + 1;
    }
}

// A packed file's path: relative to the manifest's folder (where ".." may lead out of it, to an
// -o folder beside it), or absolute as zib records one that has no relative path ("/x", or on
// Windows "X:/x" on another drive); never a UNC name ("//host/share").
bool is_packed_path(const std::string& path) {
    if (path.empty() || foreign_form(path) || path.rfind("//", 0) == 0) return false;
    if (starts_with_drive(path)) return path.size() > 2 && path[2] == '/';
    return true;
}

bool text_field(const JsonValue& object, const char* name, std::string& value) {
    const JsonValue* field = json_member(object, name);
    if (!field || field->type != JsonType::string) return false;
    value = field->text;
    return true;
}

bool number_field(const JsonValue& object, const char* name, uint64_t& value) {
    const JsonValue* field = json_member(object, name);
    return field && json_whole_number(*field, value);
}

// A name, from its "_hex" member where there is one (version 2 carries a name that is not
// UTF-8 so), else from its text.
bool name_field(const JsonValue& object, const std::string& name, std::string& value) {
    if (!text_field(object, name.c_str(), value)) return false;
    const JsonValue* hex = json_member(object, name + "_hex");
    if (!hex) return true;
    return hex->type == JsonType::string && bytes_from_hex(hex->text, value);
}

bool is_one_of(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* each : words)
        if (word == each) return true;
    return false;
}

// The options that version 2 records for an entry; empty when they are right.
std::string read_options(const JsonValue& object, ManifestEntry& entry) {
    if (!entry.sound) {
        if (!text_field(object, "parse", entry.parse) ||
            !is_one_of(entry.parse, {"zibfile", "smallest", "smallest_whole_ring"}))
            return "has no \"parse\" \"zibfile\", \"smallest\" or \"smallest_whole_ring\"";
        return {};
    }
    if (!text_field(object, "body", entry.body) ||
        !is_one_of(entry.body, {"coded", "stored", "smaller"}))
        return "has no \"body\" \"coded\", \"stored\" or \"smaller\"";
    const JsonValue* rate = json_member(object, "rate");
    uint64_t hertz = 0;
    if (!rate || (rate->type != JsonType::null &&
                  (!json_whole_number(*rate, hertz) || hertz == 0 || hertz > 65535)))
        return "has no \"rate\" of 1 to 65535 Hz, or null for the sound's own";
    entry.rate = static_cast<unsigned>(hertz);
    return {};
}

// One entry of "files"; empty when it is right, else what is wrong with it.
std::string read_entry(const JsonValue& object, uint64_t version, ManifestEntry& entry) {
    std::string kind;
    if (object.type != JsonType::object) return "is not an object";
    if (!name_field(object, "input", entry.input)) return "has no \"input\" text";
    if (!name_field(object, "output", entry.output) || entry.output.empty())
        return "has no \"output\" text";
    if (!text_field(object, "kind", kind) || (kind != "file" && kind != "sound"))
        return "has no \"kind\" \"file\" or \"sound\"";
    entry.sound = kind == "sound";
    if (version >= 2) {
        std::string wrong = read_options(object, entry);
        if (!wrong.empty()) return wrong;
    }
    if (!number_field(object, "input_size", entry.input_size) ||
        !number_field(object, "output_size", entry.output_size))
        return "has no \"input_size\" and \"output_size\" numbers";
    if (!text_field(object, "input_sha256", entry.input_sha256) ||
        !text_field(object, "output_sha256", entry.output_sha256) ||
        !is_sha256(entry.input_sha256) || !is_sha256(entry.output_sha256))
        return "has no \"input_sha256\" and \"output_sha256\" of 64 lower-case hex digits";
    if (!stays_inside(entry.input))
        return "has an \"input\" that is not a path inside its folder: " + entry.input;
    if (!is_packed_path(entry.output))
        return "has an \"output\" that is not a packed file's path: " + entry.output;
    return {};
}

bool has_extension(const std::string& path, const char* extension) {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string found = path.substr(dot + 1);
    for (char& c : found)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return found == extension;
}

} // namespace

std::string manifest_text(const std::vector<ManifestEntry>& entries, const std::string& made_by) {
    std::string text = "{\"format\": \"" + std::string(MANIFEST_FORMAT) +
                       "\", \"version\": " + std::to_string(MANIFEST_VERSION) +
                       ", \"zib_version\": " + json_utf8_string(made_by) + ", \"files\": [";
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += (i ? ",\n  " : "\n  ") + entry_text(entries[i]);
    return text + (entries.empty() ? "]}\n" : "\n]}\n");
}

bool read_manifest_text(const std::string& text, std::vector<ManifestEntry>& entries,
                        std::string& problem) {
    JsonValue root;
    if (!parse_json(text, root, problem)) {
        problem = "not JSON: " + problem;
        return false;
    }
    std::string format;
    uint64_t version = 0;
    if (!text_field(root, "format", format) || format != MANIFEST_FORMAT) {
        problem = std::string("not a manifest (no \"format\": \"") + MANIFEST_FORMAT + "\")";
        return false;
    }
    if (!number_field(root, "version", version) || version == 0) {
        problem = "a manifest without a version";
        return false;
    }
    if (version > MANIFEST_VERSION) {
        problem = "a manifest of version " + std::to_string(version) + ", newer than the " +
                  std::to_string(MANIFEST_VERSION) + " that this zib reads";
        return false;
    }
    std::string made_by;
    if (version >= 2 && !text_field(root, "zib_version", made_by)) {
        problem = "a manifest of version 2 without its \"zib_version\"";
        return false;
    }
    const JsonValue* files = json_member(root, "files");
    if (!files || files->type != JsonType::array) {
        problem = "a manifest without its \"files\" list";
        return false;
    }
    entries.clear();
    for (std::size_t i = 0; i < files->items.size(); ++i) {
        ManifestEntry entry;
        std::string wrong = read_entry(files->items[i], version, entry);
        if (!wrong.empty()) {
            problem = "file " + std::to_string(i + 1) + " of the manifest " + wrong;
            return false;
        }
        entry.made_by = made_by;
        entries.push_back(entry);
    }
    return true;
}

bool is_manifest_text(const std::string& text) {
    JsonValue root;
    std::string format, problem;
    return parse_json(text, root, problem) && text_field(root, "format", format) &&
           format == MANIFEST_FORMAT;
}

std::string restored_name(const ManifestEntry& entry, bool raw) {
    if (!entry.sound) return entry.input;
    const char* extension = raw ? "sou" : "wav";
    if (has_extension(entry.input, extension)) return entry.input;
    return entry.input + "." + extension;
}

} // namespace zib
