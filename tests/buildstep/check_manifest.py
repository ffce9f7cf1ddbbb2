#!/usr/bin/env python3
"""check_manifest.py MANIFEST...: each manifest is plain UTF-8 JSON that a strict reader takes.

The bytes are UTF-8, Python's json reads them in strict mode (no control characters inside
strings, no NaN or Infinity), and no string holds a lone surrogate (each encodes to UTF-8 as it
is); a name's _hex member, where there is one, holds bytes that are not UTF-8 and that its text
shows with U+FFFD. Prints each entry as jq's @tsv prints [.input, .input_hex // "", .output,
.output_hex // ""], for the caller to compare with that second JSON library's reading.
"""
import json
import sys


def refuse_constant(name):
    raise ValueError(f"not JSON: {name}")


def strings_of(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, list):
        for item in value:
            yield from strings_of(item)
    elif isinstance(value, dict):
        for key, item in value.items():
            yield key
            yield from strings_of(item)


def check_name(entry, key):
    if key + "_hex" not in entry:
        return ""
    raw = bytes.fromhex(entry[key + "_hex"])
    try:
        raw.decode("utf-8")
    except UnicodeDecodeError:
        pass
    else:
        raise AssertionError(f"{key}_hex holds UTF-8: {entry}")
    assert raw.decode("utf-8", "replace") == entry[key], entry
    return entry[key + "_hex"]


def tsv(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


for path in sys.argv[1:]:
    with open(path, "rb") as file:
        data = file.read()
    text = data.decode("utf-8")  # strict: any other byte fails
    manifest = json.loads(text, strict=True, parse_constant=refuse_constant)
    for string in strings_of(manifest):
        string.encode("utf-8")  # a lone surrogate fails here
    assert manifest["format"] == "zib-manifest", path
    assert manifest["version"] == 2, path
    assert isinstance(manifest["zib_version"], str), path
    for entry in manifest["files"]:
        assert entry["kind"] in ("file", "sound"), entry
        if entry["kind"] == "sound":
            assert entry["body"] in ("coded", "stored", "smaller"), entry
            assert entry["rate"] is None or 1 <= entry["rate"] <= 65535, entry
        else:
            assert entry["parse"] in ("zibfile", "smallest", "smallest_whole_ring"), entry
        fields = [entry["input"], check_name(entry, "input"), entry["output"],
                  check_name(entry, "output")]
        print("\t".join(tsv(field) for field in fields))
