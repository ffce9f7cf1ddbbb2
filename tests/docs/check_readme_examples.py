"""Every code block of the README that follows a comment naming a file, such as
<!-- examples/pack_buffer.c: ... -->, must stand word for word in that file, which the tests build
or run, so that the README shows only code that works."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
readme = (root / "README.md").read_text()
pattern = re.compile(r"<!-- ([\w./-]+)[^>]*-->\n```\w*\n(.*?)```", re.S)
found = pattern.findall(readme)
if not found:
    sys.exit("README.md: no example names its file")
failed = False
for path, block in found:
    text = (root / path).read_text()
    if block not in text:
        print(f"README.md: the example marked {path} is not in {path}")
        failed = True
    else:
        print(f"README.md: the example of {path} is in it")
sys.exit(1 if failed else 0)
