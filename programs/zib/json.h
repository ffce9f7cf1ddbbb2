// JSON as zib writes and reads it: strings whose bytes that are not UTF-8 travel as the lone
// surrogates U+DC80 to U+DCFF (as Python's "surrogateescape" reads names), and a reader for the
// manifest that gives such strings back as the bytes they carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zib {

enum class JsonType { null, boolean, number, string, array, object };

struct JsonValue {
    JsonType type = JsonType::null;
    bool boolean = false;
    std::string text;               // a string's bytes, or a number as written
    std::vector<JsonValue> items;   // an array's values; an object's, beside their names
    std::vector<std::string> names; // an object's names, in the order written
};

// `text` as a JSON string, quotes included.
std::string json_string(const std::string& text);

// Whether `text` is well-formed UTF-8 throughout.
bool is_utf8(const std::string& text);

// `text` as a JSON string of plain UTF-8, quotes included: a byte that is not part of
// well-formed UTF-8 becomes U+FFFD, so that every JSON reader takes it; the bytes themselves
// travel beside it (json_name_member).
std::string json_utf8_string(const std::string& text);

// The member `"key": "NAME"` of a name, and when the name is not UTF-8 also
// `, "key_hex": "HEX"` with its bytes in lower-case hex, so that the exact bytes come back.
std::string json_name_member(const std::string& key, const std::string& name);

// The bytes that lower-case or upper-case hex digits stand for; false when `hex` is not an even
// number of hex digits.
bool bytes_from_hex(const std::string& hex, std::string& bytes);

// Reads one JSON value that fills `text`; false with `problem` saying what is wrong and where.
bool parse_json(std::string_view text, JsonValue& value, std::string& problem);

// The member `name` of an object, or null when it has none.
const JsonValue* json_member(const JsonValue& object, std::string_view name);

// A number that is a whole number from 0 to 2^63 - 1, into `number`; false otherwise.
bool json_whole_number(const JsonValue& value, uint64_t& number);

} // namespace zib
