"""doc/format.md maps every rule of the reader to its status and its sample: each sample it
names is in tests/samples/, each ZIB_ name it gives is in zib.h, and each of the reader's
fault statuses (those from ZIB_PACKED_SIZE_MISMATCH to the last of the packed data's faults,
with ZIB_NOT_PACKED and ZIB_READ_FAILED) is in it."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
doc = (root / "doc" / "format.md").read_text()
header = (root / "include" / "zib.h").read_text()
samples = root / "tests" / "samples"

declared = set(re.findall(r"\b(ZIB_[A-Z0-9_]+)\b", header))
values = {name: int(value) for name, value in re.findall(r"\b(ZIB_[A-Z_]+) = (\d+)", header)}
# The packed data's faults are numbered from 20 up to the first gap.
faults = {"ZIB_NOT_PACKED", "ZIB_READ_FAILED"}
number = 20
while number in values.values():
    faults |= {name for name, value in values.items() if value == number}
    number += 1

failed = []
named = set(re.findall(r"\b(ZIB_[A-Z0-9_]+)\b", doc))
failed += [f"doc/format.md names {name}, which zib.h does not declare"
           for name in sorted(named - declared)]
failed += [f"doc/format.md gives no rule for {name}" for name in sorted(faults - named)]
sample_names = {token for token in re.findall(r"`([A-Za-z0-9_]+\.[A-Za-z]{3})`", doc)
                if not token.endswith(".cpp")}
failed += [f"doc/format.md names the sample {name}, which tests/samples/ lacks"
           for name in sorted(sample_names) if not (samples / name).is_file()]
if len(faults) < 10 or not sample_names:
    failed.append("zib.h's fault statuses or the note's samples were not found")
for line in failed:
    print(line)
print(f"{len(sample_names)} samples and {len(named)} statuses named; {len(failed)} faults")
sys.exit(1 if failed else 0)
