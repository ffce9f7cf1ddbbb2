// JSON strings out, and a small strict reader (RFC 8259) with a bound on nesting, so that no
// manifest, however it was made, can exhaust the stack.
#include "json.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace zib {

namespace {

// Counted from the outermost value at depth 0: a value at depth 64 is still read and one at 65
// refused. read_value calls itself through read_array and read_object once a level, so this bounds
// the stack that a text can use.
constexpr int MOST_NESTING = 64;
// Values in one text: each takes some hundred bytes when read, however few it is written in
// ("0," is two), so their count bounds the memory that reading takes (a manifest has nine to an
// entry of some 300 bytes: its bound in bytes comes first).
constexpr std::size_t MOST_VALUES = std::size_t{1} << 21;

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts none
// (an overlong form, a surrogate, a code point past U+10FFFF, a sequence cut short).
std::size_t utf8_length(const std::string& text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    // C0 and C1 could start nothing but overlong forms, and F5 upwards nothing but code points
    // past U+10FFFF, so they get 0 here, as a continuation byte does in the lead's place.
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    // This must come before the loop, which reads up to `length` bytes without looking at the end
    // of the text again.
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    unsigned char second = length > 1 ? byte(at + 1) : 0;
    // The leads whose second byte has a narrower range: E0 9F would be below U+0800 and F0 8F
    // below U+10000 (overlong), ED A0 is the surrogate U+D800, and F4 90 is U+110000.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

// The state that the reading functions share: `at` is the next byte to read, at most text.size(),
// and `values` counts over the whole text, not by level. `text` is a view, so the caller's bytes
// must outlive the reader.
struct Reader {
    std::string_view text;
    std::size_t at = 0;
    std::string problem;
    std::size_t values = 0;
};

// Returns false so that a caller can end with `return fail(...)`. The position counts from 1, and
// a later call replaces an earlier problem, so the outermost function that names one has the last
// word.
bool fail(Reader& reader, const std::string& what) {
    reader.problem = what + " at byte " + std::to_string(reader.at + 1);
    return false;
}

void skip_space(Reader& reader) {
    while (reader.at < reader.text.size()) {
        char c = reader.text[reader.at];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++reader.at;
    }
}

// Takes `c` if it is the next byte; otherwise, at the end of the text too, nothing moves. It skips
// no white space: where JSON allows some, the caller calls skip_space first.
bool take(Reader& reader, char c) {
    if (reader.at < reader.text.size() && reader.text[reader.at] == c) {
        ++reader.at;
        return true;
    }
    return false;
}

// What follows the word is not looked at: of "truex" this takes "true", and the "x" is refused by
// whoever expects a comma, a closing bracket or the end next.
bool take_word(Reader& reader, std::string_view word) {
    if (reader.text.substr(reader.at, word.size()) != word) return false;
    reader.at += word.size();
    return true;
}

// For example U+20AC takes the third branch: 20AC >> 12 is 2, giving E2; the middle six bits are
// 02, giving 82; the low six are 2C, giving AC.
void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Exactly four digits, in either case, so `code` is at most FFFF; a code point beyond that needs
// the surrogate pair that read_unicode_escape puts together.
bool read_hex4(Reader& reader, uint32_t& code) {
    if (reader.at + 4 > reader.text.size()) return fail(reader, "a \\u escape cut short");
    code = 0;
    for (int i = 0; i < 4; ++i) {
        char c = reader.text[reader.at++];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return fail(reader, "a \\u escape that is not hex");
        code = code << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

// After "\u": a code point, a surrogate pair, or a lone U+DC80 to U+DCFF for one raw byte.
bool read_unicode_escape(Reader& reader, std::string& out) {
    uint32_t code = 0;
    if (!read_hex4(reader, code)) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
        uint32_t low = 0;
        if (!take_word(reader, "\\u") || !read_hex4(reader, low) || low < 0xDC00 || low > 0xDFFF)
            return fail(reader, "a high surrogate without its low one");
        // Each half carries ten bits: D83D and DE00 give 10000 + (3D << 10) + 200 = 1F600.
        append_utf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
    } else if (code >= 0xDC80 && code <= 0xDCFF) {
        out += static_cast<char>(code - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
        return fail(reader, "a lone low surrogate");
    } else {
        append_utf8(out, code);
    }
    return true;
}

// Appends to `out` without clearing it, so callers pass an empty string. Bytes other than quotes,
// backslashes and control characters are copied as they stand.
bool read_string(Reader& reader, std::string& out) {
    if (!take(reader, '"')) return fail(reader, "no string");
    for (;;) {
        if (reader.at >= reader.text.size()) return fail(reader, "a string without its end");
        char c = reader.text[reader.at++];
        if (c == '"') return true;
        // Without the cast, a byte from 0x80 up would be negative where char is signed, and be
        // refused as a control character.
        if (static_cast<unsigned char>(c) < 0x20) {
            // Steps back onto the offending byte, so that the position that fail reports is its
            // own.
            --reader.at;
            return fail(reader, "a control character in a string");
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (reader.at >= reader.text.size()) return fail(reader, "a string without its end");
        char escape = reader.text[reader.at++];
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            out += escape;
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u':
            if (!read_unicode_escape(reader, out)) return false;
            break;
        default:
            --reader.at;
            return fail(reader, "an unknown escape");
        }
    }
}

bool is_digit(Reader& reader) {
    return reader.at < reader.text.size() && reader.text[reader.at] >= '0' &&
           reader.text[reader.at] <= '9';
}

// Checks the form of a number but keeps it as written, so that no digit is lost to a
// floating-point type; json_whole_number converts it where a whole number is wanted.
bool read_number(Reader& reader, std::string& out) {
    std::size_t start = reader.at;
    take(reader, '-');
    // The branch is empty because a leading zero stands alone: of "012" the number is "0", and the
    // caller then refuses the "12" left over.
    if (take(reader, '0')) {
    } else if (is_digit(reader)) {
        while (is_digit(reader))
            ++reader.at;
    } else {
        // read_value sends here whatever starts no other kind of value, and the end of the text
        // too, hence the general wording.
        return fail(reader, "no value");
    }
    if (take(reader, '.')) {
        if (!is_digit(reader)) return fail(reader, "a number without digits after its point");
        while (is_digit(reader))
            ++reader.at;
    }
    if (take(reader, 'e') || take(reader, 'E')) {
        if (!take(reader, '+')) take(reader, '-');
        if (!is_digit(reader)) return fail(reader, "a number without digits in its exponent");
        while (is_digit(reader))
            ++reader.at;
    }
    out.assign(reader.text.substr(start, reader.at - start));
    return true;
}

bool read_value(Reader& reader, JsonValue& value, int depth);

// The '[' is already taken. An empty array can end only before the loop: after a comma a value
// must follow, so "[1,]" fails in read_value with "no value".
bool read_array(Reader& reader, JsonValue& value, int depth) {
    value.type = JsonType::array;
    skip_space(reader);
    if (take(reader, ']')) return true;
    for (;;) {
        value.items.emplace_back();
        if (!read_value(reader, value.items.back(), depth + 1)) return false;
        skip_space(reader);
        if (take(reader, ']')) return true;
        if (!take(reader, ',')) return fail(reader, "no ',' or ']' in an array");
    }
}

// An object whose members are all named once: a name given twice has no one meaning (one
// reader takes the first, another the last), so the object is refused whole.
bool names_once(Reader& reader, const JsonValue& object) {
    std::vector<std::size_t> order(object.names.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const std::vector<std::string>& names = object.names;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    for (std::size_t i = 1; i < order.size(); ++i)
        if (names[order[i]] == names[order[i - 1]])
            return fail(reader,
                        "the name " + json_string(names[order[i]]) + " given twice in one object");
    return true;
}

bool read_object(Reader& reader, JsonValue& value, int depth) {
    value.type = JsonType::object;
    skip_space(reader);
    if (take(reader, '}')) return true;
    for (;;) {
        skip_space(reader);
        std::string name;
        if (!read_string(reader, name)) return false;
        skip_space(reader);
        if (!take(reader, ':')) return fail(reader, "no ':' after a member's name");
        // The name and its item are added together, so that names[i] belongs to items[i];
        // json_member relies on this.
        value.names.push_back(std::move(name));
        value.items.emplace_back();
        if (!read_value(reader, value.items.back(), depth + 1)) return false;
        skip_space(reader);
        if (take(reader, '}')) return names_once(reader, value);
        if (!take(reader, ',')) return fail(reader, "no ',' or '}' in an object");
    }
}

// Expects a fresh `value`, since what is read is appended to its text, items and names. Arrays and
// objects count towards MOST_VALUES as well as what they hold, and both bounds are checked before
// anything is read or stored.
bool read_value(Reader& reader, JsonValue& value, int depth) {
    if (depth > MOST_NESTING) return fail(reader, "nesting deeper than 64");
    if (++reader.values > MOST_VALUES)
        return fail(reader, "more than " + std::to_string(MOST_VALUES) + " values");
    skip_space(reader);
    if (take(reader, '{')) return read_object(reader, value, depth);
    if (take(reader, '[')) return read_array(reader, value, depth);
    if (reader.at < reader.text.size() && reader.text[reader.at] == '"') {
        value.type = JsonType::string;
        return read_string(reader, value.text);
    }
    if (take_word(reader, "true") || take_word(reader, "false")) {
        value.type = JsonType::boolean;
        // The last four bytes taken tell the words apart: "true" for one, "alse" for the other.
        value.boolean = reader.text.substr(reader.at - 4, 4) == "true";
        return true;
    }
    if (take_word(reader, "null")) {
        value.type = JsonType::null;
        return true;
    }
    value.type = JsonType::number;
    return read_number(reader, value.text);
}

// A JSON string of `text`, with `stray(quoted, byte)` writing a byte that is not part of
// well-formed UTF-8.
template <typename Stray> std::string quoted_json(const std::string& text, Stray stray) {
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        std::size_t length = utf8_length(text, at);
        // One byte is given to `stray` and the search resumes at the next, so a sequence cut short
        // costs no good text: E2 82 41 gives two stray bytes and then "A".
        if (length == 0) {
            stray(quoted, c);
            ++at;
            continue;
        }
        // `c` is the first byte of the sequence; in a longer one it is at least C2, so these two
        // tests match single ASCII bytes alone.
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted.append(text, at, length);
        }
        at += length;
    }
    return quoted + "\"";
}

} // namespace

// A JSON string; a byte that is not part of well-formed UTF-8 becomes the escape of the lone
// surrogate U+DC80 to U+DCFF that carries it (as Python's "surrogateescape" reads names), so
// that the text stays one a strict reader takes and the name's bytes can still be told.
std::string json_string(const std::string& text) {
    return quoted_json(text, [](std::string& quoted, unsigned char byte) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\udc%02x", byte);
        quoted += escape;
    });
}

bool is_utf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = utf8_length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string json_utf8_string(const std::string& text) {
    return quoted_json(text, [](std::string& quoted, unsigned char) {
        // One character for each stray byte, whatever its value, so different names can come out
        // alike; json_name_member adds the hex for that reason.
        quoted += "\xEF\xBF\xBD"; // U+FFFD, the replacement character
    });
}

std::string json_name_member(const std::string& key, const std::string& name) {
    // `key` is put in as it is, so it must hold nothing that JSON escapes. With the key "input"
    // and the bytes 63 61 66 E9, the text shows "caf" and U+FFFD, and "input_hex" is "636166e9".
    std::string member = "\"" + key + "\": " + json_utf8_string(name);
    if (is_utf8(name)) return member;
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (char character : name) {
        // The cast keeps the index into DIGITS from 0 to 15; a negative char would give a negative
        // one.
        auto c = static_cast<unsigned char>(character);
        hex += DIGITS[c >> 4];
        hex += DIGITS[c & 0xF];
    }
    return member + ", \"" + key + "_hex\": \"" + hex + "\"";
}

bool bytes_from_hex(const std::string& hex, std::string& bytes) {
    auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    // An odd length leaves `bytes` as it was, while a bad digit further on leaves what was decoded
    // before it, so the result counts only when this returns true. Empty `hex` gives empty bytes
    // and true.
    if (hex.size() % 2) return false;
    bytes.clear();
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        int high = digit(hex[at]), low = digit(hex[at + 1]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high << 4 | low);
    }
    return true;
}

bool parse_json(std::string_view text, JsonValue& value, std::string& problem) {
    Reader reader{text, 0, {}, 0};
    // Clears what the caller's value held, because the reading functions append. After a failure
    // it may hold the part read so far.
    value = JsonValue{};
    bool read = read_value(reader, value, 0);
    if (read) {
        skip_space(reader);
        if (reader.at != text.size()) read = fail(reader, "more after the value");
    }
    if (!read) problem = reader.problem;
    return read;
}

// The pointer leads into `object` and lasts as long as that is neither changed nor destroyed. In
// an object from parse_json a name has at most one match, as names_once refuses repeats.
const JsonValue* json_member(const JsonValue& object, std::string_view name) {
    if (object.type != JsonType::object) return nullptr;
    for (std::size_t i = 0; i < object.names.size(); ++i)
        if (object.names[i] == name) return &object.items[i];
    return nullptr;
}

// At most 19 digits are let in, and the largest such number, just under 10^19, fits in 64 bits, so
// the sum cannot wrap before it is compared with 2^63. A sign, a point or an exponent is refused
// even where the value is whole, as in "1.0" or "1e3". `number` may have been changed when this
// returns false.
bool json_whole_number(const JsonValue& value, uint64_t& number) {
    if (value.type != JsonType::number || value.text.empty() || value.text.size() > 19)
        return false;
    number = 0;
    for (char c : value.text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    return (value.text.size() == 1 || value.text[0] != '0') && number < (uint64_t{1} << 63);
}

} // namespace zib
