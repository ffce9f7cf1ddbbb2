// An output that is written under a temporary name in its own folder and renamed into place
// only when it is complete, so that a failed run leaves no half-written file and keeps the old.
#pragma once

#include "run_support.h"

#include <climits>
#include <cstddef>

struct PendingOutput {
    char final_name[PATH_MAX] = {};
    char temporary_name[PATH_MAX] = {};
    File file;
};

// Creates the temporary file beside `name`, with the permissions a new file gets. False, with
// errno set, when it cannot be made.
bool open_pending_output(PendingOutput& output, const char* name);

// Closes the temporary file and renames it to the final name, which it replaces only when
// `replace` is set. False, with errno set, on failure; the temporary file is then gone.
bool commit_pending_output(PendingOutput& output, bool replace);

// Closes and removes the temporary file, if any.
void discard_pending_output(PendingOutput& output);

// `name` with the extension of its last component replaced by `extension` (added when it has
// none); false when the result does not fit.
bool replace_extension(char* target, std::size_t size, const char* name, const char* extension);
