// Case matching of input and output names.
#include "name_case.h"

#include "platform.h"

#include <cstring>

namespace zib {

// Resolves a name in stages, from the cheapest test to a folder search. An input that exists
// neither as typed nor upper-cased is walked component by component from the left, each missing
// one being looked up in the folder spelled by the part already corrected before it. An output has
// only its directory resolved this way. A replacement is as long as what it replaces, so offsets
// into the path stay valid during the walk.
static char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

static bool same_without_case(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// The entries of a folder that match one path component without regard to case.
struct ComponentSearch {
    const char* component;
    std::size_t length;
    int matches = 0;
    NameBuffer match_name{};
};

// Counts each fitting entry it is handed but copies only the first; the count lets match_component
// turn down an ambiguous name.
static bool take_if_matching(const char* name, void* context) {
    ComponentSearch& search = *static_cast<ComponentSearch*>(context);
    if (std::strlen(name) == search.length &&
        same_without_case(name, search.component, search.length) && ++search.matches == 1)
        std::memcpy(search.match_name, name, search.length);
    return true;
}

// Replaces found[start, start + length) by the one entry of `directory` that matches it without
// regard to case; leaves it as it is when none or several match.
static void match_component(NameBuffer& found, std::size_t start, std::size_t length) {
    NameBuffer directory{};
    if (start == 0) {
        directory[0] = '.';
    } else {
        // Copies the path up to and including its slash, "music/" for a start of 6; the
        // zero-filled buffer supplies the terminator.
        std::memcpy(directory, found, start);
    }
    ComponentSearch search{found + start, length};
    if (list_folder(directory, take_if_matching, &search) && search.matches == 1)
        std::memcpy(found + start, search.match_name, length);
}

static bool is_dot_component(const char* component, std::size_t length) {
    return (length == 1 && component[0] == '.') ||
           (length == 2 && component[0] == '.' && component[1] == '.');
}

static void match_components(NameBuffer& found) {
    std::size_t length = std::strlen(found);
    std::size_t start = 0;
    while (start < length) {
        const char* slash = std::strchr(found + start, '/');
        std::size_t end = slash ? static_cast<std::size_t>(slash - found) : length;
        std::size_t component_length = end - start;
        if (component_length > 0 && !is_dot_component(found + start, component_length)) {
            // Tests the path only up to this component, so an existing spelling is kept even if
            // another entry differs from it just in case.
            NameBuffer prefix{};
            std::memcpy(prefix, found, end);
            if (!name_exists(prefix)) match_component(found, start, component_length);
        }
        start = end + 1;
    }
}

void find_input_name(NameBuffer& opened, const char* typed) {
    if (!copy_name(opened, typed) || name_exists(opened)) return;
    upper_case_name(opened);
    if (name_exists(opened)) return;
    // Upper-casing has overwritten the buffer, so the walk starts afresh from the typed spelling.
    copy_name(opened, typed);
    match_components(opened);
}

void find_output_name(NameBuffer& opened, const char* output_name) {
    if (!copy_name(opened, output_name)) return;
    const char* last_slash = std::strrchr(output_name, '/');
    if (!last_slash || last_slash == output_name) return; // the current directory, or the root
    std::size_t directory_length = static_cast<std::size_t>(last_slash - output_name);
    NameBuffer directory{};
    std::memcpy(directory, output_name, directory_length);
    NameBuffer found_directory;
    find_input_name(found_directory, directory);
    // Overwrites the directory's characters alone: "music/out.zib" with MUSIC found becomes
    // "MUSIC/out.zib", its slash and file part untouched.
    std::memcpy(opened, found_directory, directory_length);
}

} // namespace zib
