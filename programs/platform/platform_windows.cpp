// The platform layer on Windows: names in UTF-8 passed on as UTF-16 (in the long form past the
// plain names' 260 characters), files opened in binary mode, identity by volume and file index,
// moves that replace and write through, and the console's Ctrl-C, Ctrl-Break and close taking
// the place of signals.
#include "platform.h"

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <bcrypt.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>

namespace zib {

namespace {

// A name in UTF-16 for the system's wide calls, held on the stack: a console handler removes
// files without allocating.
struct WideName {
    wchar_t text[PATH_BUFFER_SIZE + 8];
};

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int LONG_PREFIX = 4; // "\\?\"

int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    // A name that no file can have: '*', '?' and the like, as a pattern that matched nothing.
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EINVAL;
    }
}

// Sets errno from the system's last error; always false, for the callers' returns.
bool failed() {
    errno = errno_of(GetLastError());
    return false;
}

// `path` in UTF-16. A name too long for the plain form is made absolute, with '\' between its
// parts, and given the long form's prefix, which the system takes whatever its settings.
bool to_wide(const char* path, WideName& name) {
    constexpr int room = static_cast<int>(PATH_BUFFER_SIZE);
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, name.text, room);
    if (length <= 0) {
        errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EINVAL;
        return false;
    }
    if (length < MAX_PATH - 12 || std::wcsncmp(name.text, L"\\\\?\\", LONG_PREFIX) == 0)
        return true;
    WideName full;
    DWORD full_length = GetFullPathNameW(name.text, PATH_BUFFER_SIZE, full.text, nullptr);
    if (full_length == 0) return failed();
    if (full_length >= PATH_BUFFER_SIZE) {
        errno = ENAMETOOLONG;
        return false;
    }
    bool network = full.text[0] == L'\\' && full.text[1] == L'\\';
    const wchar_t* prefix = network ? L"\\\\?\\UNC" : L"\\\\?\\";
    const wchar_t* rest = network ? full.text + 1 : full.text;
    std::wcscpy(name.text, prefix);
    std::wcscat(name.text, rest);
    return true;
}

// The descriptor of the C runtime over `handle`, in binary mode; -1, with the handle closed,
// when there is none to be had.
int descriptor_over(HANDLE handle, int flags) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return -1;
    }
    _setmode(fd, _O_BINARY);
    return fd;
}

// Opens `path` shared in every way, so that other programs, and the console handler, may read,
// write, rename and remove it meanwhile; INVALID_HANDLE_VALUE with errno set.
HANDLE open_handle(const char* path, DWORD access, DWORD disposition, DWORD flags) {
    WideName name;
    if (!to_wide(path, name)) return INVALID_HANDLE_VALUE;
    HANDLE handle = CreateFileW(name.text, access, SHARE_ALL, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) failed();
    return handle;
}

HANDLE handle_of(int descriptor) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

FileIdentity identity_in(const BY_HANDLE_FILE_INFORMATION& file) {
    return {file.dwVolumeSerialNumber,
            (static_cast<uint64_t>(file.nFileIndexHigh) << 32) | file.nFileIndexLow};
}

// Whether a handle opened on the reparse point itself stands for a symbolic link or a junction
// (other reparse points, such as files kept in the cloud, are what they hold).
bool is_link(HANDLE handle, DWORD attributes) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return false;
    return tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

int64_t seconds_since_1970(FILETIME time) {
    uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
}

// What the open handle stands for; its identity too when it is a file on a disk. The last
// write is kept to the second, as the programs have always compared it here.
bool describe(HANDLE handle, FileInfo& info, bool opened_on_link) {
    info = {};
    switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
        info.kind = FileKind::character_device;
        info.permissions = 0666;
        return true;
    case FILE_TYPE_PIPE:
        info.kind = FileKind::fifo;
        info.permissions = 0666;
        return true;
    case FILE_TYPE_DISK:
        break;
    default:
        info.kind = FileKind::socket; // nothing that can be written as a file
        return true;
    }
    BY_HANDLE_FILE_INFORMATION file{};
    if (!GetFileInformationByHandle(handle, &file)) return failed();
    if (opened_on_link && is_link(handle, file.dwFileAttributes)) {
        info.kind = FileKind::link;
        info.permissions = 0777;
    } else if (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        info.kind = FileKind::folder;
        info.permissions = 0777;
    } else {
        info.kind = FileKind::regular;
        info.permissions = (file.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    }
    info.size =
        static_cast<int64_t>((static_cast<uint64_t>(file.nFileSizeHigh) << 32) | file.nFileSizeLow);
    info.modified = seconds_since_1970(file.ftLastWriteTime) * 1000000000;
    info.identity = identity_in(file);
    return true;
}

// Opens a name only to look at it (any file, folder or device), on the link itself or through
// it.
HANDLE open_to_look(const WideName& name, bool through_links) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (through_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = CreateFileW(name.text, FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) failed();
    return handle;
}

HANDLE open_to_look(const char* path, bool through_links) {
    WideName name;
    if (!to_wide(path, name)) return INVALID_HANDLE_VALUE;
    return open_to_look(name, through_links);
}

bool look(const WideName& name, bool through_links, FileInfo& info) {
    HANDLE handle = open_to_look(name, through_links);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool known = describe(handle, info, !through_links);
    CloseHandle(handle);
    return known;
}

bool look(const char* path, bool through_links, FileInfo& info) {
    WideName name;
    return to_wide(path, name) && look(name, through_links, info);
}

// Opens `entry` of the open folder by the system's own relative open, as openat does: no full
// path is formed, so that a walk reaches any depth. INVALID_HANDLE_VALUE with errno set.
HANDLE open_in_folder(int folder, const char* entry, ACCESS_MASK access, ULONG options) {
    WideName name;
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, entry, -1, name.text,
                                     static_cast<int>(PATH_BUFFER_SIZE));
    if (length <= 1) {
        errno = length == 1 ? ENOENT : ENAMETOOLONG;
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING object{};
    object.Buffer = name.text;
    object.Length = object.MaximumLength = static_cast<USHORT>((length - 1) * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &object, OBJ_CASE_INSENSITIVE, handle_of(folder),
                               nullptr);
    IO_STATUS_BLOCK done{};
    HANDLE handle = INVALID_HANDLE_VALUE;
    NTSTATUS status = NtCreateFile(
        &handle, access | SYNCHRONIZE, &attributes, &done, nullptr, 0, SHARE_ALL, FILE_OPEN,
        options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
    if (status < 0) {
        SetLastError(RtlNtStatusToDosError(status));
        failed();
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// A folder's handle as a descriptor, when `handle` is one and no link.
int folder_descriptor(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) return failed(), -1;
    FileInfo info;
    if (!describe(handle, info, true) || info.kind != FileKind::folder) {
        int error = info.kind == FileKind::link ? ELOOP : ENOTDIR;
        CloseHandle(handle);
        errno = error;
        return -1;
    }
    return descriptor_over(handle, _O_RDONLY);
}

HANDLE open_folder_handle(const WideName& name) {
    return CreateFileW(name.text, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

// Lists the folder whose pattern ("...\\*") is given.
bool list_pattern(const WideName& pattern, bool (*visit)(const char* name, void* context),
                  void* context) {
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW(pattern.text, &entry);
    if (listing == INVALID_HANDLE_VALUE) return failed();
    char name[MAX_PATH * 3];
    do {
        if (WideCharToMultiByte(CP_UTF8, 0, entry.cFileName, -1, name, sizeof name, nullptr,
                                nullptr) > 0 &&
            !visit(name, context))
            break;
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return true;
}

// The handler that catch_interrupts was given, and how many holds are in force: the console
// calls its handler on a thread of its own and knows nothing of the program, so both are
// process-wide, as a POSIX signal's disposition is.
constinit std::atomic<void (*)(int)> interrupt_handler{nullptr};
constinit std::atomic<int> holds{0};

// POSIX's numbers for the console's events, as the program's handler takes signals.
constexpr int SIGNAL_HANGUP = 1;

int signal_of(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
        return SIGBREAK;
    case CTRL_CLOSE_EVENT:
        return SIGNAL_HANGUP;
    default:
        return SIGTERM; // a log-off or a shut-down
    }
}

// Waits while a thread holds the interrupts: one that holds them to the end lets the program
// end as a completed run before this goes on.
BOOL WINAPI on_console_event(DWORD event) {
    void (*handler)(int) = interrupt_handler.load();
    if (!handler) return FALSE;
    while (holds.load() > 0)
        Sleep(1);
    handler(signal_of(event));
    return TRUE;
}

} // namespace

bool look_at_name(const char* path, FileInfo& info) {
    return look(path, false, info);
}

bool look_through_name(const char* path, FileInfo& info) {
    return look(path, true, info);
}

bool list_folder(const char* folder, bool (*visit)(const char* name, void* context),
                 void* context) {
    WideName pattern;
    if (!to_wide(folder, pattern)) return false;
    std::size_t length = std::wcslen(pattern.text);
    if (length + 3 > PATH_BUFFER_SIZE) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (length > 0 && pattern.text[length - 1] != L'\\' && pattern.text[length - 1] != L'/')
        pattern.text[length++] = L'\\';
    pattern.text[length++] = L'*';
    pattern.text[length] = L'\0';
    return list_pattern(pattern, visit, context);
}

int open_folder(const char* path) {
    WideName name;
    if (!to_wide(path, name)) return -1;
    return folder_descriptor(open_folder_handle(name));
}

int open_folder_in(int folder, const char* name) {
    return folder_descriptor(open_in_folder(folder, name,
                                            FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                            FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT));
}

bool look_in_folder(int folder, const char* name, bool through_links, FileInfo& info) {
    HANDLE handle = open_in_folder(folder, name, FILE_READ_ATTRIBUTES,
                                   through_links ? 0 : FILE_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool known = describe(handle, info, !through_links);
    CloseHandle(handle);
    return known;
}

// Reads the names from the open folder's own handle, so that no full path is formed.
bool list_open_folder(int folder, bool (*visit)(const char* name, void* context), void* context) {
    alignas(8) unsigned char entries[65536];
    bool listed = true, going = true;
    for (bool first = true; going; first = false) {
        if (!GetFileInformationByHandleEx(
                handle_of(folder), first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                entries, sizeof entries)) {
            listed = GetLastError() == ERROR_NO_MORE_FILES || failed();
            break;
        }
        for (std::size_t at = 0; going;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(entries + at);
            char name[MAX_PATH * 3];
            int length =
                WideCharToMultiByte(CP_UTF8, 0, entry->FileName,
                                    static_cast<int>(entry->FileNameLength / sizeof(wchar_t)), name,
                                    sizeof name - 1, nullptr, nullptr);
            if (length > 0) {
                name[length] = '\0';
                going = visit(name, context);
            }
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    int error = errno;
    _close(folder);
    errno = error;
    return listed;
}

bool look_at_descriptor(int descriptor, FileInfo& info) {
    HANDLE handle = handle_of(descriptor);
    return handle != INVALID_HANDLE_VALUE && describe(handle, info, false);
}

bool resolve_name(const char* path, char* resolved, std::size_t size) {
    HANDLE handle = open_to_look(path, true);
    if (handle == INVALID_HANDLE_VALUE) return false;
    WideName found;
    DWORD length = GetFinalPathNameByHandleW(handle, found.text, PATH_BUFFER_SIZE,
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    if (length == 0) return failed();
    if (length >= PATH_BUFFER_SIZE) {
        errno = ENAMETOOLONG;
        return false;
    }
    // The plain form, where the name is short enough for it.
    const wchar_t* plain = found.text;
    if (length < MAX_PATH + LONG_PREFIX && std::wcsncmp(plain, L"\\\\?\\", LONG_PREFIX) == 0 &&
        std::wcsncmp(plain, L"\\\\?\\UNC\\", LONG_PREFIX + 4) != 0)
        plain += LONG_PREFIX;
    int written = WideCharToMultiByte(CP_UTF8, 0, plain, -1, resolved, static_cast<int>(size),
                                      nullptr, nullptr);
    if (written <= 0) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

bool may_write(const char* path) {
    WideName name;
    if (!to_wide(path, name)) return false;
    DWORD attributes = GetFileAttributesW(name.text);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
}

bool identity_of_name(const char* path, FileIdentity& identity) {
    FileInfo info;
    identity = {};
    if (!look(path, true, info)) return false;
    identity = info.identity;
    return true;
}

std::size_t folder_part_length(const char* name) {
    std::size_t length = 0;
    if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
        name[1] == ':')
        length = 2;
    for (std::size_t i = length; name[i]; ++i)
        if (name[i] == '/' || name[i] == '\\') length = i + 1;
    return length;
}

namespace {

// The length of the part of a name that no folder can be made for: "\\?\UNC\host\share\",
// "\\?\X:\", "\\host\share\", "X:\", "X:" or "\".
std::size_t root_length(const wchar_t* name) {
    auto is_separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // The end of the `parts`th part from `start`, with its separator.
    auto past_parts = [&](std::size_t start, int parts) {
        std::size_t at = start;
        for (; parts > 0 && name[at]; --parts) {
            while (name[at] && !is_separator(name[at]))
                ++at;
            if (name[at]) ++at;
        }
        return at;
    };
    if (std::wcsncmp(name, L"\\\\?\\UNC\\", 8) == 0) return past_parts(8, 2);
    std::size_t start = std::wcsncmp(name, L"\\\\?\\", LONG_PREFIX) == 0 ? LONG_PREFIX : 0;
    if (start == 0 && is_separator(name[0]) && is_separator(name[1])) return past_parts(2, 2);
    if (name[start] && name[start + 1] == L':')
        return start + (is_separator(name[start + 2]) ? 3 : 2);
    return start + (is_separator(name[start]) ? 1 : 0);
}

} // namespace

std::string name_key(const std::string& name) {
    int length =
        MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    if (length <= 0) return name;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(),
                        length);
    // Each part without its trailing dots and spaces ("." and ".." are kept), '/' between them.
    std::wstring key;
    std::size_t start = 0;
    while (start <= wide.size()) {
        std::size_t end = wide.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = wide.size();
        std::wstring part = wide.substr(start, end - start);
        if (part != L"." && part != L"..") {
            std::size_t kept = part.find_last_not_of(L". ");
            part.resize(kept == std::wstring::npos ? 0 : kept + 1);
        }
        if (!key.empty()) key += L'/';
        key += part;
        start = end + 1;
    }
    // Upper case by the system's invariant table, as its file systems compare names.
    std::wstring upper(key.size(), L'\0');
    if (!key.empty() &&
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, key.data(),
                      static_cast<int>(key.size()), upper.data(), static_cast<int>(upper.size()),
                      nullptr, nullptr, 0) == static_cast<int>(key.size()))
        key = upper;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, key.data(), static_cast<int>(key.size()), nullptr,
                                    0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, key.data(), static_cast<int>(key.size()), text.data(),
                            bytes, nullptr, nullptr);
    return text;
}

bool opens_as_listed(const char* entry) {
    std::size_t length = std::strlen(entry);
    if (length == 0 || std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) return true;
    return entry[length - 1] != '.' && entry[length - 1] != ' ';
}

namespace {

std::wstring wide_of(const std::string& text) {
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            length);
    return wide;
}

std::wstring upper_of(const std::wstring& text) {
    std::wstring upper(text.size(), L'\0');
    if (text.empty() ||
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(),
                      static_cast<int>(text.size()), upper.data(), static_cast<int>(upper.size()),
                      nullptr, nullptr, 0) != static_cast<int>(text.size()))
        return text;
    return upper;
}

// Whether `name` matches `pattern` ('*' any run, '?' any one character), both upper-cased.
bool matches(const wchar_t* pattern, const wchar_t* name) {
    const wchar_t* star = nullptr;
    const wchar_t* resume = nullptr;
    while (*name) {
        if (*pattern == L'*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == L'?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == L'*')
        ++pattern;
    return *pattern == L'\0';
}

struct Matching {
    std::wstring pattern; // upper-cased
    std::vector<std::string> names;
};

bool collect_match(const char* name, void* context) {
    auto& matching = *static_cast<Matching*>(context);
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
        matches(matching.pattern.c_str(), upper_of(wide_of(name)).c_str()))
        matching.names.push_back(name);
    return true;
}

// The names that `argument` stands for: itself when it is no pattern or matches nothing.
void expand_one(const std::string& argument, std::vector<std::string>& texts) {
    std::size_t folder_length = folder_part_length(argument.c_str());
    std::string last = argument.substr(folder_length);
    if (last.find_first_of("*?") == std::string::npos) {
        texts.push_back(argument);
        return;
    }
    std::string folder = argument.substr(0, folder_length);
    Matching matching{upper_of(wide_of(last)), {}};
    list_folder(folder.empty() ? "." : folder.c_str(), collect_match, &matching);
    if (matching.names.empty()) {
        texts.push_back(argument);
        return;
    }
    std::sort(matching.names.begin(), matching.names.end());
    for (const std::string& name : matching.names)
        texts.push_back(folder + name);
}

} // namespace

void expand_wildcards(int& argc, char**& argv, OptionArguments options, ExpandedArguments& kept) {
    kept.texts.clear();
    bool in_leading_options = true;
    // The program's own name is never a pattern.
    if (argc > 0) kept.texts.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool option = false;
        if (options == OptionArguments::dash) option = argument[0] == '-';
        if (options == OptionArguments::leading_dash_or_slash) {
            in_leading_options = in_leading_options && (argument[0] == '-' || argument[0] == '/');
            option = in_leading_options;
        }
        if (option)
            kept.texts.push_back(argument);
        else
            expand_one(argument, kept.texts);
    }
    kept.pointers.clear();
    for (std::string& text : kept.texts)
        kept.pointers.push_back(text.data());
    kept.pointers.push_back(nullptr);
    argc = static_cast<int>(kept.texts.size());
    argv = kept.pointers.data();
}

bool make_folders(const char* path) {
    WideName name;
    if (!to_wide(path, name)) return false;
    std::size_t length = std::wcslen(name.text);
    for (std::size_t end = root_length(name.text); end <= length; ++end) {
        wchar_t ending = name.text[end];
        if (ending != L'\\' && ending != L'/' && ending != L'\0') continue;
        if (end == 0 || name.text[end - 1] == L'\\' || name.text[end - 1] == L'/') continue;
        name.text[end] = L'\0';
        bool made = CreateDirectoryW(name.text, nullptr) != 0;
        DWORD error = made ? ERROR_SUCCESS : GetLastError();
        DWORD attributes = made ? FILE_ATTRIBUTE_DIRECTORY : GetFileAttributesW(name.text);
        name.text[end] = ending;
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            errno = error == ERROR_ALREADY_EXISTS ? ENOTDIR : errno_of(error);
            return false;
        }
    }
    return true;
}

std::FILE* open_stream(const char* path, const char* mode) {
    WideName name;
    if (!to_wide(path, name)) return nullptr;
    wchar_t wide_mode[8] = {};
    for (std::size_t i = 0; i + 1 < sizeof wide_mode / sizeof *wide_mode && mode[i]; ++i)
        wide_mode[i] = static_cast<wchar_t>(mode[i]);
    return _wfopen(name.text, wide_mode);
}

std::FILE* binary_standard_output() {
    _setmode(_fileno(stdout), _O_BINARY);
    return stdout;
}

int binary_standard_input() {
    _setmode(0, _O_BINARY);
    return 0;
}

// Named in the temporary folder, and removed by the system once its last handle is closed.
std::FILE* unnamed_temporary_stream() {
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return failed(), nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char noise[4] = {};
        random_bytes(noise, sizeof noise);
        wchar_t name[MAX_PATH + 32];
        swprintf(name, sizeof name / sizeof *name, L"%ls.zib-%02x%02x%02x%02x-%lu", folder,
                 noise[0], noise[1], noise[2], noise[3], GetCurrentProcessId());
        HANDLE handle =
            CreateFileW(name, GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return failed(), nullptr;
        }
        int fd = descriptor_over(handle, _O_RDWR);
        if (fd < 0) return nullptr;
        std::FILE* stream = _fdopen(fd, "w+b");
        if (!stream) _close(fd);
        return stream;
    }
    errno = EEXIST;
    return nullptr;
}

bool rewind_descriptor(int descriptor) {
    return _lseeki64(descriptor, 0, SEEK_SET) == 0;
}

void use_utf8_console() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}

int open_for_reading(const char* path) {
    // A folder opens too, as on POSIX, to be refused as no regular file.
    HANDLE handle = open_handle(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    return handle == INVALID_HANDLE_VALUE ? -1 : descriptor_over(handle, _O_RDONLY);
}

std::FILE* read_stream_on(int descriptor) {
    _setmode(descriptor, _O_BINARY);
    return _fdopen(descriptor, "rb");
}

// The temporary file may be removed, and renamed into place, while it is open: the console
// handler removes it while the program still writes it.
int create_new_file(const char* path) {
    HANDLE handle = open_handle(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    return handle == INVALID_HANDLE_VALUE ? -1 : descriptor_over(handle, _O_WRONLY);
}

int open_existing_emptied(const char* path) {
    HANDLE handle = open_handle(path, GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    FileInfo info;
    if (!describe(handle, info, true) || info.kind != FileKind::regular || !SetEndOfFile(handle)) {
        int error = info.kind == FileKind::regular ? errno_of(GetLastError()) : EINVAL;
        CloseHandle(handle);
        errno = error;
        return -1;
    }
    return descriptor_over(handle, _O_WRONLY);
}

std::FILE* write_stream_on(int descriptor) {
    _setmode(descriptor, _O_BINARY);
    return _fdopen(descriptor, "wb");
}

int64_t read_descriptor(int descriptor, void* bytes, std::size_t size) {
    // The C runtime reads at most what an unsigned int counts at a time.
    auto count = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    return _read(descriptor, bytes, count);
}

bool is_terminal(int descriptor) {
    return _isatty(descriptor) != 0;
}

int descriptor_of(std::FILE* stream) {
    return _fileno(stream);
}

int duplicate_descriptor(int descriptor) {
    return _dup(descriptor);
}

void close_descriptor(int descriptor) {
    if (descriptor >= 0) _close(descriptor);
}

bool identity_of(int descriptor, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION file{};
    if (!GetFileInformationByHandle(handle_of(descriptor), &file)) return failed();
    identity = identity_in(file);
    return true;
}

bool name_is_file(const char* path, const FileIdentity& identity) {
    FileInfo info;
    return look(path, false, info) && info.kind == FileKind::regular &&
           info.identity.device == identity.device && info.identity.node == identity.node;
}

bool empty_file(int descriptor) {
    return _chsize_s(descriptor, 0) == 0;
}

// A replaced file was writable, so there is nothing to carry over: Windows keeps no POSIX
// permission bits, and the new file gets its folder's access rules.
void take_permissions(int, const FileInfo&) {}

bool rename_replacing(const char* from, const char* to) {
    WideName source, target;
    if (!to_wide(from, source) || !to_wide(to, target)) return false;
    return MoveFileExW(source.text, target.text,
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
           failed();
}

bool rename_not_replacing(const char* from, const char* to) {
    WideName source, target;
    if (!to_wide(from, source) || !to_wide(to, target)) return false;
    return MoveFileExW(source.text, target.text, MOVEFILE_WRITE_THROUGH) || failed();
}

void remove_name(const char* path) {
    WideName name;
    if (to_wide(path, name)) DeleteFileW(name.text);
}

bool random_bytes(unsigned char* bytes, std::size_t count) {
    return BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

unsigned long process_number() {
    return GetCurrentProcessId();
}

void hold_interrupts(HeldSignals&) {
    holds.fetch_add(1);
}

void release_signals(const HeldSignals&) {
    holds.fetch_sub(1);
}

// A program started with Ctrl-C turned off (as a background job of its console) gets no Ctrl-C
// event at all, as the ignored SIGINT of a background job on POSIX.
void catch_interrupts(void (*handler)(int)) {
    interrupt_handler.store(handler);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

// Writes into a closed pipe fail as they are; there is no signal to turn off.
void make_failed_writes_errors() {}

// The status that a program stopped by Ctrl-C or Ctrl-Break ends with.
void end_by_signal(int) {
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

void end_now(int status) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    ExitProcess(static_cast<UINT>(status));
}

} // namespace zib
