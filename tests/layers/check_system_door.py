"""The programs reach the operating system only through programs/platform/: no program file
outside it includes a system's own header or calls a system call by its global name, so that
a system's conditionals and faked types stay in that one folder. The Windows checksum backend is
the one exception: it is the system's own crypto library, as checksum_openssl.cpp is OpenSSL's."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
programs = root / "programs"
SYSTEM_HEADER = re.compile(
    r"#\s*include\s*<(unistd\.h|fcntl\.h|dirent\.h|signal\.h|io\.h|direct\.h|windows\.h|"
    r"winternl\.h|bcrypt\.h|pwd\.h|grp\.h|termios\.h|poll\.h|spawn\.h|sys/[\w/]+\.h)>")
SYSTEM_CALL = re.compile(
    r"(?<![\w:])::(isatty|read|write|open|openat|close|stat|fstat|lstat|fstatat|access|unlink|"
    r"rename|renameat2|fcntl|ftruncate|fchmod|fchown|geteuid|getpid|kill|sigaction|signal|"
    r"pthread_sigmask|opendir|fdopendir|readdir|closedir|realpath|_isatty|_read|_open|_close)\s*\(")
STRUCT_STAT = re.compile(r"\bstruct\s+stat\b|\bS_IS[A-Z]+\s*\(|\bst_(mode|size|mtim|mtime|uid|gid)\b")
ALLOWED = {("zib/checksum_windows.cpp", "windows.h"), ("zib/checksum_windows.cpp", "bcrypt.h")}

found = []
sources = sorted(p for p in programs.rglob("*") if p.suffix in (".cpp", ".h"))
if not sources:
    sys.exit(f"{programs}: no program sources")
for path in sources:
    name = path.relative_to(programs).as_posix()
    if name.startswith("platform/"):
        continue
    for number, line in enumerate(path.read_text().splitlines(), 1):
        header = SYSTEM_HEADER.search(line)
        if header and (name, header.group(1)) not in ALLOWED:
            found.append(f"programs/{name}:{number}: includes <{header.group(1)}>")
        call = SYSTEM_CALL.search(line)
        if call:
            found.append(f"programs/{name}:{number}: calls ::{call.group(1)}")
        stat = STRUCT_STAT.search(line)
        if stat:
            found.append(f"programs/{name}:{number}: uses POSIX stat's {stat.group(0)}")
for line in found:
    print(line)
print(f"{len(sources)} program files read; {len(found)} reach past the platform layer")
sys.exit(1 if found else 0)
