// Starting the built programs in a temporary folder, as a user or a build script would, with
// the arguments and standard input a test gives, and looking at what they leave there: files,
// special files, console text and exit status. Every program-level test starts them here.
#pragma once

#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// A case that needs what Windows does not have (FIFOs, device nodes, sockets, symbolic links,
// other users, signals) is skipped there, with the reason.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "Windows has no " << reason
#else
#define SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string read_text(const fs::path& path) {
    Bytes bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Console text with each CR LF read as LF, as a Windows program's text-mode console writes its
// line ends (a lone CR, as a progress line ends, stays).
inline std::string lf_lines(std::string text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

// Bytes that look like nothing in particular and code slowly: a fixed-seed generator.
inline Bytes noise(std::size_t size, uint32_t seed) {
    Bytes bytes(size);
    for (uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// A symbolic link at `link` to `target` (relative to the link's folder); where the system makes
// none (Wine), a hard link to the file stands in, which names the same file just as well.
inline void make_link(const fs::path& target, const fs::path& link) {
    std::error_code error;
    fs::create_symlink(target, link, error);
    if (error) fs::create_hard_link(link.parent_path() / target, link);
}

// Where a started program's standard output goes.
enum class Console { captured, closed, into_file, into_descriptor };

// How a program is started, besides its arguments; each field has its default, so that a test
// names only what it changes.
struct Start {
    std::string input{};                 // its whole standard input, e.g. a prompt's answer
    Console console = Console::captured; // where its standard output goes
    std::string console_file{};          // the folder's file, for Console::into_file
    int console_descriptor = -1;         // the test's descriptor, for Console::into_descriptor
    unsigned user = 0;                   // run as this user when not 0 (the test then runs as root)
    int64_t file_size_limit = 0;         // the most bytes a file may grow to, when not 0
};

struct Ran {
    int status = -1; // the exit status; -1 when a signal ended the program
    int signal = 0;  // the signal that ended it, if one did
    std::string out; // standard output, when captured
    std::string err; // standard error
    // Both, as one console shows them when standard output is captured.
    std::string console() const { return out + err; }
};

// The words of a command line written as one string, split at spaces as a shell splits words
// that are not quoted. An argument holding a space or a quote is given as a word of its own.
inline std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
        std::size_t end = std::min(line.find(' ', at), line.size());
        found.push_back(line.substr(at, end - at));
        at = end;
    }
    return found;
}

// A fresh folder under the system's temporary folder, removed with everything in it. What a
// program reads and prints is kept in files beside it, so that they do not show among its names.
struct Folder {
    fs::path path;
    Folder() { path = make_temporary_folder("zib-run"); }
    ~Folder() {
        std::error_code ignored;
#ifdef _WIN32
        for (auto& [id, process] : processes)
            CloseHandle(process);
        for (int start = 0; start < starts; ++start)
            fs::remove(in_path(start), ignored);
#endif
        fs::remove_all(path, ignored);
        fs::remove(in_path(), ignored);
        fs::remove(out_path(), ignored);
        fs::remove(err_path(), ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    fs::path in_path() const {
        return path.string() + ".in";
    }
    fs::path out_path() const {
        return path.string() + ".out";
    }
    fs::path err_path() const {
        return path.string() + ".err";
    }

    // Writes the file `name`, making the folders on its way.
    void put(const std::string& name, const Bytes& bytes) const {
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    void put(const std::string& name, const std::string& text) const {
        put(name, Bytes(text.begin(), text.end()));
    }
    Bytes get(const std::string& name) const {
        return read_bytes(path / name);
    }
    // Whether the name is there, whatever it is; a dangling link counts.
    bool has(const std::string& name) const {
        return fs::exists(fs::symlink_status(path / name));
    }

    // Every name in the folder, hidden ones included, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(path))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    bool has_hidden() const {
        for (const std::string& name : names())
            if (name[0] == '.') return true;
        return false;
    }

#ifdef _WIN32
    // The node's type, to tell that it is still itself.
    std::string node(const std::string& name) const {
        std::error_code error;
        fs::file_status status = fs::symlink_status(path / name, error);
        if (error || !fs::exists(status)) return "missing";
        return fs::is_regular_file(status) ? "file" : fs::is_symlink(status) ? "link" : "other";
    }
#else
    // The node's type and device numbers, as lstat sees them, to tell that it is still itself.
    std::string node(const std::string& name) const {
        struct stat info {};
        if (::lstat((path / name).c_str(), &info) != 0) return "missing";
        const char* type = S_ISREG(info.st_mode)    ? "file"
                           : S_ISLNK(info.st_mode)  ? "link"
                           : S_ISCHR(info.st_mode)  ? "char"
                           : S_ISBLK(info.st_mode)  ? "block"
                           : S_ISFIFO(info.st_mode) ? "fifo"
                           : S_ISSOCK(info.st_mode) ? "socket"
                                                    : "other";
        if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
            return std::string(type) + " " + std::to_string(major(info.st_rdev)) + "," +
                   std::to_string(minor(info.st_rdev));
        return type;
    }

#endif

#ifndef _WIN32
    // A device node of the folder's own (needs root), never the machine's.
    bool make_device(const std::string& name, mode_t type, unsigned major_number,
                     unsigned minor_number) const {
        return ::mknod((path / name).c_str(), type | 0666, makedev(major_number, minor_number)) ==
               0;
    }
    void make_fifo(const std::string& name) const {
        ASSERT_EQ(::mkfifo((path / name).c_str(), 0644), 0);
    }
    // A listening Unix socket; it stays a socket file after its descriptor is closed.
    void make_socket(const std::string& name) const {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string where = (path / name).string();
        ASSERT_LT(where.size(), sizeof address.sun_path);
        std::copy(where.begin(), where.end(), address.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }

    // Starts `program` in the folder with these arguments, passed as they are with no shell
    // between: standard input as `how` gives it, standard error caught beside the folder.
    pid_t start(const std::string& program, const std::vector<std::string>& args,
                const Start& how = {}) const {
        int in = input_of(how.input);
        pid_t pid = ::fork();
        if (pid != 0) {
            ::close(in);
            return pid;
        }
        if (in < 0 || ::chdir(path.c_str()) != 0 || ::dup2(in, 0) < 0) ::_exit(127);
        int err = ::open(err_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (err < 0 || ::dup2(err, 2) < 0) ::_exit(127);
        if (how.console == Console::closed) {
            ::close(1);
        } else if (how.console == Console::into_descriptor) {
            if (::dup2(how.console_descriptor, 1) < 0) ::_exit(127);
        } else {
            const std::string out =
                how.console == Console::into_file ? how.console_file : out_path().string();
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(127);
        }
        if (how.user != 0 && (::setgid(how.user) != 0 || ::setuid(how.user) != 0)) ::_exit(127);
        if (how.file_size_limit != 0) {
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(how.file_size_limit);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
        }
        ::signal(SIGPIPE, SIG_DFL); // as a shell starts a program, whatever the test ignores
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }

    Ran finish(pid_t pid, Console console = Console::captured) const {
        int raw = 0;
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        Ran ran;
        ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        ran.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
        if (console == Console::captured) ran.out = read_text(out_path());
        ran.err = read_text(err_path());
        return ran;
    }

#endif

    Ran run(const std::string& program, const std::vector<std::string>& args,
            const Start& how = {}) const {
        return finish(start(program, args, how), how.console);
    }

    // Waits until a hidden name shows in the folder (a program's temporary file); false when
    // none came within a minute.
    bool wait_for_hidden() const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            if (has_hidden()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

#ifndef _WIN32
    // A descriptor reading `text` and then the end: a file that loses its name at once, so that
    // programs started together each read their own. Only its copy as standard input outlives
    // the exec.
    int input_of(const std::string& text) const {
        std::ofstream(in_path(), std::ios::binary) << text;
        int fd = ::open(in_path().c_str(), O_RDONLY | O_CLOEXEC);
        ::unlink(in_path().c_str());
        return fd;
    }
#else
    // Started programs by their process number, and how many have been started: each reads a
    // standard input file of its own, removed with the folder.
    mutable std::map<pid_t, HANDLE> processes;
    mutable int starts = 0;

    fs::path in_path(int start) const {
        return path.string() + ".in" + std::to_string(start);
    }

    // A handle that a started program inherits; a null one for a name that is empty.
    static HANDLE inheritable(const fs::path& name, bool write) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        return CreateFileW(name.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    // One argument as the C runtime's command-line parser gives it back.
    static std::wstring quoted(const std::wstring& arg) {
        if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
        std::wstring out = L"\"";
        std::size_t backslashes = 0;
        for (wchar_t c : arg) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            out += c;
        }
        out.append(backslashes * 2, L'\\');
        return out + L"\"";
    }

    // Starts `program` in the folder with these arguments, each quoted so that the program sees
    // it as it is: standard input as `how` gives it, standard error caught beside the folder.
    pid_t start(const std::string& program, const std::vector<std::string>& args,
                const Start& how = {}) const {
        if (how.user != 0 || how.file_size_limit != 0) {
            ADD_FAILURE() << "no other users or file-size limits on Windows";
            return -1;
        }
        fs::path input = in_path(starts++);
        std::ofstream(input, std::ios::binary) << how.input;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inheritable(input, false);
        startup.hStdError = inheritable(err_path(), true);
        if (how.console == Console::into_descriptor)
            DuplicateHandle(GetCurrentProcess(),
                            reinterpret_cast<HANDLE>(_get_osfhandle(how.console_descriptor)),
                            GetCurrentProcess(), &startup.hStdOutput, 0, TRUE,
                            DUPLICATE_SAME_ACCESS);
        else if (how.console != Console::closed)
            startup.hStdOutput =
                inheritable(how.console == Console::into_file ? path / fs::u8path(how.console_file)
                                                              : out_path(),
                            true);
        std::wstring line = quoted(fs::u8path(program).wstring());
        for (const std::string& arg : args)
            line += L" " + quoted(fs::u8path(arg).wstring());
        // Wine now and then fails a start with an internal error when many run at once: a few
        // tries, a little apart.
        PROCESS_INFORMATION started{};
        bool ok = false;
        for (int attempt = 0; attempt < 5 && !ok; ++attempt) {
            if (attempt > 0) Sleep(100 * attempt);
            ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                path.c_str(), &startup, &started);
        }
        for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
            if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        if (!ok) {
            ADD_FAILURE() << "cannot start " << program << ": error " << GetLastError();
            return -1;
        }
        CloseHandle(started.hThread);
        processes[static_cast<pid_t>(started.dwProcessId)] = started.hProcess;
        return static_cast<pid_t>(started.dwProcessId);
    }

    Ran finish(pid_t pid, Console console = Console::captured) const {
        Ran ran;
        auto found = processes.find(pid);
        if (found == processes.end()) return ran;
        WaitForSingleObject(found->second, INFINITE);
        DWORD status = 0;
        GetExitCodeProcess(found->second, &status);
        CloseHandle(found->second);
        processes.erase(found);
        ran.status = static_cast<int>(status);
        if (console == Console::captured) ran.out = lf_lines(read_text(out_path()));
        ran.err = lf_lines(read_text(err_path()));
        return ran;
    }
#endif
};

#ifndef _WIN32
// Reads a FIFO of the folder to its end, on a thread of its own, while a program writes into it.
struct FifoReader {
    Bytes got;
    std::thread reader;
    fs::path fifo;
    explicit FifoReader(const fs::path& name) : fifo(name) {
        reader = std::thread([this] {
            got = read_bytes(fifo); // waits for a writer, then reads until every writer is gone
        });
    }
    // Ends the reading: a writer that comes and goes at once releases a reader still waiting
    // for one.
    Bytes finish() {
        int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        reader.join();
        return got;
    }
};

#endif

// The last line of a console text, with its line end.
inline std::string last_line(const std::string& text) {
    if (text.empty()) return text;
    std::size_t start = text.find_last_of("\r\n", text.size() - 2);
    return start == std::string::npos ? text : text.substr(start + 1);
}
