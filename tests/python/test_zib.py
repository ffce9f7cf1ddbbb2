"""The Python module zib against the built programs, the sample files and an installed tree.

Run through ctest (python_zib), which sets ZIB_LIBRARY, PYTHONPATH and the programs' paths.
"""

import array
import dataclasses
import json
import os
import random
import re
import runpy
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import zib

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
SAMPLES = SOURCE / "tests" / "samples"


def setting(name):
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set: run these tests through ctest (python_zib)")
    return value


def run(command, cwd, expect=0):
    result = subprocess.run([str(part) for part in command], cwd=cwd, input=b"",
                            capture_output=True)
    assert result.returncode == expect, (command, result.stdout, result.stderr)
    return result


def zibfile(folder, data):
    """What the built zibfile writes for a file holding `data`."""
    (folder / "INPUT.BIN").write_bytes(data)
    run([setting("ZIBFILE"), "INPUT.BIN", "INPUT.BIZ"], folder)
    return (folder / "INPUT.BIZ").read_bytes()


def zibvox(folder, samples, stored=False):
    """What the built zibvox (-n when stored) writes for a headerless .SOU of `samples`: it packs
    all bytes of such a file but the last."""
    (folder / "INPUT.SOU").write_bytes(bytes(samples) + b"\x5a")
    run([setting("ZIBVOX"), *(["-n"] if stored else []), "INPUT.SOU", "INPUT.SOZ"], folder)
    return (folder / "INPUT.SOZ").read_bytes()


def text_like(size, seed=7):
    words = [b"module ", b"sound ", b"ring ", b"packed ", b"loader ", b"\n"]
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words)
    return bytes(out[:size])


def noise(size, seed=11):
    return random.Random(seed).randbytes(size)


def triangle(size, step=5):
    return bytes(128 + (abs((i * step) % 200 - 100) - 50) for i in range(size))


def jumps(size):
    # Steps of 40 every seventh sample: more than a 4-bit difference holds, so escapes.
    return bytes((100 + (i % 7) * 40 + i) % 256 for i in range(size))


FILE_INPUTS = {
    "empty": b"",
    "one byte": b"A",
    "text 18": text_like(18),
    "text 19": text_like(19),
    "text 4115": text_like(4115),
    "text 30000": text_like(30000),
    "noise 5000": noise(5000),
    "runs 70000": b"a" * 70000,
    "cab": (SAMPLES / "cab.txt").read_bytes(),
    "prose": (SAMPLES / "PROSE.TXT").read_bytes(),
}

SOUND_INPUTS = {
    "no samples": b"",
    "one sample": b"\x80",
    "triangle 301": triangle(301),
    "smooth 5001": bytes(128 + (i // 3) % 7 for i in range(5001)),
    "jumps 999": jumps(999),
    "noise 2000": noise(2000, seed=3),
    "silence 20000": b"\x80" * 20000,
}


# ---- The module mirrors zib.h ----

def header_numbers():
    text = (SOURCE / "include" / "zib.h").read_text()
    numbers = {name: int(value) for name, value in re.findall(r"\b(ZIB_[A-Z_]+) = (\d+)", text)}
    defines = dict(re.findall(r"#define (ZIB_VERSION_[A-Z]+) (\d+)\n", text))
    return numbers, defines


def test_every_number_of_the_header_is_a_constant_of_the_module():
    numbers, _ = header_numbers()
    assert len(numbers) > 25
    assert {name: getattr(zib, name, None) for name in numbers} == numbers


def test_version_is_the_headers():
    _, defines = header_numbers()
    expected = ".".join(defines[f"ZIB_VERSION_{part}"] for part in ("MAJOR", "MINOR", "PATCH"))
    assert zib.version() == expected
    major, minor, patch = (int(defines[f"ZIB_VERSION_{part}"]) for part in ("MAJOR", "MINOR", "PATCH"))
    assert zib.version_number() == major * 10000 + minor * 100 + patch


def test_each_status_is_known_to_the_library_with_a_text_of_its_own_as_the_message():
    numbers, _ = header_numbers()
    statuses = [value for name, value in numbers.items()
                if not name.startswith(("ZIB_OK", "ZIB_KIND_", "ZIB_BODY_", "ZIB_NOTICE_", "ZIB_PARSE_"))]
    errors = [zib.ZibError(status) for status in statuses]
    texts = [str(error) for error in errors]
    assert all(texts) and len(set(texts)) == len(texts) == len(statuses)
    assert str(zib.ZibError(99)) not in texts
    assert all(error.text == str(error) and error.detail is None for error in errors)


# ---- Packing: the programs' bytes ----

@pytest.mark.parametrize("data", FILE_INPUTS.values(), ids=FILE_INPUTS.keys())
def test_pack_file_gives_what_zibfile_writes(tmp_path, data):
    assert zib.pack_file(data) == zibfile(tmp_path, data)


@pytest.mark.parametrize("parse", ["smallest", "smallest_whole_ring"])
@pytest.mark.parametrize("data", FILE_INPUTS.values(), ids=FILE_INPUTS.keys())
def test_the_smallest_parses_unpack_with_unzib_and_are_never_larger(tmp_path, data, parse):
    packed = zib.pack_file(data, parse=parse)
    assert len(packed) <= len(zibfile(tmp_path, data))
    assert zib.unpack(packed) == data
    (tmp_path / "in.txZ").write_bytes(packed)
    run([setting("UNZIB"), "in.txZ", "back"], tmp_path)
    assert (tmp_path / "back").read_bytes() == data


def test_the_smallest_parses_are_smaller_where_repeats_allow(tmp_path):
    assert zib.pack_file(data := text_like(30000), parse="zibfile") == zibfile(tmp_path, data)
    assert len(zib.pack_file(data, parse="smallest")) < len(zib.pack_file(data))
    blocks = noise(4096) * 4  # repeats only 4096 bytes back
    assert len(zib.pack_file(blocks, parse="smallest_whole_ring")) * 3 < \
        len(zib.pack_file(blocks, parse="smallest"))


@pytest.mark.parametrize("parse", ["fast", "SMALLEST", 1, None])
def test_an_unknown_parse_is_refused(parse):
    with pytest.raises(zib.ZibError) as error:
        zib.pack_file(b"abc", parse=parse)
    assert error.value.status == zib.ZIB_BAD_ARGUMENT


def test_the_sample_packed_files_are_remade():
    assert zib.pack_file((SAMPLES / "cab.txt").read_bytes()) == (SAMPLES / "cab.txZ").read_bytes()
    assert zib.pack_file((SAMPLES / "PROSE.TXT").read_bytes()) == \
        (SAMPLES / "PROSE.TXZ").read_bytes()


@pytest.mark.parametrize("body", ["coded", "stored"])
@pytest.mark.parametrize("samples", SOUND_INPUTS.values(), ids=SOUND_INPUTS.keys())
def test_pack_sound_gives_what_zibvox_writes(tmp_path, samples, body):
    expected = zibvox(tmp_path, samples, stored=body == "stored")
    assert zib.pack_sound(samples, 11025, body=body) == expected
    if body == "coded":
        assert zib.pack_sound(samples, 11025) == expected


@pytest.mark.parametrize("name, order", [("smooth 5001", "<"), ("silence 20000", "<"),
                                         ("one sample", "="), ("noise 2000", ">")])
def test_the_smaller_body_is_the_smaller_of_zibvoxs_two_and_coded_on_a_tie(tmp_path, name, order):
    samples = SOUND_INPUTS[name]
    coded = zibvox(tmp_path, samples)
    stored = zibvox(tmp_path, samples, stored=True)
    assert "<=>"[(len(coded) >= len(stored)) + (len(coded) > len(stored))] == order
    assert zib.pack_sound(samples, 11025, body="smaller") == (stored if order == ">" else coded)


def test_the_rate_goes_into_the_header():
    samples = triangle(100)
    at_11025 = zib.pack_sound(samples, 11025)
    for rate in (1, 8000, 65535):
        packed = zib.pack_sound(samples, rate)
        assert zib.inspect(packed).sample_rate == rate
        assert packed[4:] == at_11025[4:] and packed[:4] != at_11025[:4]


# ---- Inputs of any buffer kind ----

INPUT_KINDS = {
    "bytes": bytes,
    "bytearray": bytearray,
    "memoryview of bytes": memoryview,
    "memoryview of bytearray": lambda data: memoryview(bytearray(data)),
    "read-only view of bytearray": lambda data: memoryview(bytearray(data)).toreadonly(),
    "view into the middle of bytes": lambda data: memoryview(b"<<" + data + b">>")[2:-2],
    "view into the middle of bytearray": lambda data: memoryview(bytearray(b"<<" + data))[2:],
    "array": lambda data: array.array("B", data),
    "every second byte": lambda data: memoryview(bytes(b for b in data for _ in (0, 1)))[::2],
}


@pytest.mark.parametrize("kind", INPUT_KINDS.values(), ids=INPUT_KINDS.keys())
def test_every_buffer_kind_gives_the_same_bytes(kind):
    data = text_like(3000)
    samples = triangle(777)
    packed = zib.pack_file(data)
    sound = zib.pack_sound(samples, 8000)
    assert zib.pack_file(kind(data)) == packed
    assert zib.pack_sound(kind(samples), 8000) == sound
    assert zib.unpack(kind(packed)) == data
    assert zib.unpack(kind(sound)) == samples
    assert zib.inspect(kind(packed)) == zib.inspect(packed)


def test_a_buffer_of_wider_items_is_taken_as_its_bytes():
    words = array.array("H", range(1000, 3000))
    assert zib.pack_file(words) == zib.pack_file(words.tobytes())


@pytest.mark.parametrize("call", [
    lambda data: zib.pack_file(data),
    lambda data: zib.pack_sound(data, 11025),
    lambda data: zib.inspect(data),
    lambda data: zib.unpack(data),
], ids=["pack_file", "pack_sound", "inspect", "unpack"])
def test_a_bytearray_can_be_resized_after_a_call(call):
    # Each call lets go of the buffer, also when it fails.
    data = bytearray(b"not a packed file at all")
    try:
        call(data)
    except zib.ZibError:
        pass
    data.extend(b"...")
    data.clear()
    assert data == b""


@pytest.mark.parametrize("call", [
    lambda: zib.pack_file("text"),
    lambda: zib.pack_file(None),
    lambda: zib.pack_sound([1, 2, 3], 11025),
    lambda: zib.pack_sound(b"abc", 11025.0),
    lambda: zib.unpack(12),
    lambda: zib.inspect("packed"),
], ids=["str", "None", "list of samples", "float rate", "int", "str to inspect"])
def test_what_is_not_a_buffer_is_a_type_error(call):
    with pytest.raises(TypeError):
        call()


# ---- Unpacking and inspecting ----

@pytest.mark.parametrize("data", FILE_INPUTS.values(), ids=FILE_INPUTS.keys())
def test_a_packed_file_unpacks_to_its_bytes(data):
    assert zib.unpack(zib.pack_file(data)) == data


@pytest.mark.parametrize("body", ["coded", "stored", "smaller"])
@pytest.mark.parametrize("samples", SOUND_INPUTS.values(), ids=SOUND_INPUTS.keys())
def test_a_packed_sound_unpacks_to_its_samples(samples, body):
    assert zib.unpack(zib.pack_sound(samples, 22050, body=body)) == samples


GOOD_SAMPLES = ["cab.txZ", "PROSE.TXZ", "TONE.SOZ", "PLAIN.WAZ", "LIST.WAZ", "FMT18.WAZ",
                "DRUM.SNZ", "HIGH.SFZ", "NOISE.SOZ"]


@pytest.mark.parametrize("name", GOOD_SAMPLES)
def test_the_sample_files_unpack_as_unzib_unpacks_them(tmp_path, name):
    shutil.copy(SAMPLES / name, tmp_path / name)
    run([setting("UNZIB"), "-r", name, "OUT.BIN"], tmp_path)
    assert zib.unpack((SAMPLES / name).read_bytes()) == (tmp_path / "OUT.BIN").read_bytes()


@pytest.mark.parametrize("capacity", [0, 1, 100])
def test_a_buffer_that_is_too_small_grows_to_the_size_reported(capacity):
    data = text_like(20000)
    packed = zib.pack_file(data)
    with zib._Input(packed) as source:
        assert zib._unpack(source, capacity) == data


def test_samples_from_float_gives_the_librarys_dithered_bytes_for_any_sequence():
    levels = [0.0, 0.25, -0.5, 0.999, -1.0, 1.0, 2.0, -2.0, float("nan"), float("inf"),
              float("-inf"), 0.1, -0.1, 0.0]
    golden = bytes([127, 160, 64, 255, 0, 255, 255, 0, 128, 255, 0, 141, 115, 127])
    assert zib.samples_from_float(levels) == golden
    assert zib.samples_from_float(array.array("f", levels)) == golden
    assert zib.samples_from_float(tuple(levels)) == golden
    assert zib.samples_from_float([]) == b""
    with pytest.raises((TypeError, ValueError)):
        zib.samples_from_float(["loud"])


FLOAT_LEVELS = [0.0, 0.25, -0.5, 0.999, -1.0, 1.0, 2.0, -2.0, 0.1, -0.1, 0.0, 0.5]

FLOAT_BUFFERS = {
    "array of doubles": lambda levels: array.array("d", levels),
    "bytes cast to floats": lambda levels: memoryview(array.array("f", levels).tobytes()).cast("f"),
    "every second float": lambda levels: memoryview(
        array.array("f", [x for level in levels for x in (level, 9.0)]))[::2],
}


@pytest.mark.parametrize("kind", FLOAT_BUFFERS.values(), ids=FLOAT_BUFFERS.keys())
def test_samples_from_float_takes_every_buffer_of_floats_by_its_levels(kind):
    assert zib.samples_from_float(kind(FLOAT_LEVELS)) == zib.samples_from_float(FLOAT_LEVELS)


NOT_FLOATS = {
    "bytes of float32 data": lambda: array.array("f", FLOAT_LEVELS).tobytes(),
    "bytearray": lambda: bytearray(array.array("f", FLOAT_LEVELS).tobytes()),
    "array of ints": lambda: array.array("i", range(12)),
    "memoryview of bytes": lambda: memoryview(bytes(48)),
}


@pytest.mark.parametrize("make", NOT_FLOATS.values(), ids=NOT_FLOATS.keys())
def test_samples_from_float_refuses_a_buffer_that_does_not_hold_floats(make):
    with pytest.raises(TypeError, match="format"):
        zib.samples_from_float(make())


# A mapped sparse file of 2 GiB + 1 byte, handed to each call under an address-space limit that
# leaves room for the call's own needs alone. Read-only (a view that is not a bytes object, past
# its first byte), it must be refused without a copy of the input; writable (handed to the
# library in place), before an output buffer as large as the input is taken.
TOO_LARGE = """
import mmap, resource, sys
import zib
writable = sys.argv[2] == "writable"
with open(sys.argv[1], "r+b" if writable else "rb") as file:
    mapped = mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_COPY if writable else mmap.ACCESS_READ)
view = memoryview(mapped) if writable else memoryview(mapped)[1:]
size = int(open("/proc/self/statm").read().split()[0]) * mmap.PAGESIZE
resource.setrlimit(resource.RLIMIT_AS, (size + (512 << 20), resource.RLIM_INFINITY))
calls = [(zib.pack_file, zib.ZIB_TOO_LARGE),
         (lambda data: zib.pack_sound(data, 11025), zib.ZIB_TOO_LARGE)]
if not writable:
    calls += [(zib.inspect, zib.ZIB_NOT_PACKED), (zib.unpack, zib.ZIB_NOT_PACKED)]
for call, status in calls:
    try:
        call(view)
    except zib.ZibError as error:
        assert error.status == status, (call, error.status)
    else:
        raise AssertionError("no ZibError")
print("refused")
"""


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizers reserve more address space than any limit leaves")
@pytest.mark.parametrize("mapping", ["read-only", "writable"])
def test_an_input_of_2_gib_is_refused_without_a_copy_or_an_output_buffer(tmp_path, mapping):
    big = tmp_path / "big"
    with open(big, "wb") as file:
        file.truncate((1 << 31) + 1)  # a sparse file: no disk, no memory
    result = subprocess.run([sys.executable, "-c", TOO_LARGE, str(big), mapping],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "refused\n"


def test_a_zib_library_that_is_not_there_fails_the_import_naming_it(tmp_path):
    missing = tmp_path / "nowhere" / "libzib.so.1"
    env = dict(os.environ, ZIB_LIBRARY=str(missing))
    result = subprocess.run([sys.executable, "-c", "import zib"], cwd=tmp_path, env=env,
                            input="", capture_output=True, text=True)
    assert result.returncode != 0
    assert f"zib: ZIB_LIBRARY names {missing}, which does not exist" in result.stderr


@pytest.mark.parametrize("data", [b"", b"cab on cab off", text_like(5000)],
                         ids=["empty", "cab", "text 5000"])
def test_inspect_tells_a_packed_file(data):
    packed = zib.pack_file(data)
    assert zib.inspect(packed) == zib.Info(kind="file", packed_size=len(packed),
                                           unpacked_size=len(data), sample_rate=None, body=None)


@pytest.mark.parametrize("body", ["coded", "stored"])
@pytest.mark.parametrize("rate", [1, 11025, 65535])
@pytest.mark.parametrize("samples", [b"", triangle(301), noise(500)],
                         ids=["no samples", "triangle 301", "noise 500"])
def test_inspect_tells_a_packed_sound(samples, rate, body):
    packed = zib.pack_sound(samples, rate, body=body)
    assert zib.inspect(packed) == zib.Info(kind="sound", packed_size=len(packed),
                                           unpacked_size=len(samples), sample_rate=rate, body=body)


@pytest.mark.parametrize("name, info", [
    ("cab.txZ", zib.Info("file", 20, 14, None, None)),
    ("HIGH.SFZ", zib.Info("sound", (SAMPLES / "HIGH.SFZ").stat().st_size, 250, 22050, "coded")),
    ("DRUM.SNZ", zib.Info("sound", 44 + 199, 199, 6000, "stored")),
])
def test_inspect_tells_the_sample_files(name, info):
    assert zib.inspect((SAMPLES / name).read_bytes()) == info


def test_an_info_is_frozen():
    info = zib.inspect(zib.pack_file(b"abc"))
    with pytest.raises(dataclasses.FrozenInstanceError):
        info.kind = "sound"


# ---- Faults and refusals ----

GARBAGE = {
    "empty": (b"", zib.ZIB_NOT_PACKED),
    "one byte": (b"x", zib.ZIB_NOT_PACKED),
    "seven zeros": (b"\0" * 7, zib.ZIB_NOT_PACKED),
    "text": (b"garbage " * 10, zib.ZIB_NOT_PACKED),
    "noise": (noise(100, seed=5), zib.ZIB_NOT_PACKED),  # no byte below 9 in its first 8
}


@pytest.mark.parametrize("garbage, status", GARBAGE.values(), ids=GARBAGE.keys())
def test_garbage_is_refused_as_unzib_refuses_it(tmp_path, garbage, status):
    with pytest.raises(zib.ZibError) as caught:
        zib.inspect(garbage)
    assert caught.value.status == status
    assert str(caught.value) == caught.value.text
    with pytest.raises(zib.ZibError) as caught:
        zib.unpack(garbage)
    error = caught.value
    assert error.status == status
    if status == zib.ZIB_NOT_PACKED:
        assert str(error) == error.text == "not a packed file" and error.detail is None
    (tmp_path / "GARBAGE").write_bytes(garbage)
    verdict = run([setting("UNZIB"), "-t", "GARBAGE"], tmp_path, expect=1).stderr.decode()
    assert verdict.strip() == f"unzib: GARBAGE: {error.detail or error.text}"


BAD_SAMPLES = {
    "CUT.TXZ": zib.ZIB_PACKED_SIZE_MISMATCH,
    "SIZE.TXZ": zib.ZIB_NOT_PACKED,
    "SHORT.TXZ": zib.ZIB_STREAM_SHORT,
    "LONG.TXZ": zib.ZIB_TRAILING_BYTES,
    "FLAGS.TXZ": zib.ZIB_FLAG_BITS_SET,
    "AHEAD.TXZ": zib.ZIB_PAIR_BEFORE_INPUT,
    "SHORT.WAZ": zib.ZIB_BODY_SHORT,
    "HALF.WAZ": zib.ZIB_LAST_HALF_NOT_ZERO,
}


@pytest.mark.parametrize("name, status", BAD_SAMPLES.items(), ids=BAD_SAMPLES.keys())
def test_a_faulty_sample_file_fails_in_unzibs_words(tmp_path, name, status):
    shutil.copy(SAMPLES / name, tmp_path / name)
    verdict = run([setting("UNZIB"), "-t", name], tmp_path, expect=1).stderr.decode().strip()
    with pytest.raises(zib.ZibError) as caught:
        zib.unpack((SAMPLES / name).read_bytes())
    error = caught.value
    assert error.status == status
    assert verdict == f"unzib: {name}: {str(error) if error.detail is None else error.detail}"
    if error.detail is not None:
        assert str(error) == f"{zib.ZibError(status).text}: {error.detail}"


def file_cut_with_its_header_mended():
    packed = bytearray(zib.pack_file(text_like(1000)))[:-5]
    packed[4:8] = len(packed).to_bytes(4, "little")
    return bytes(packed)


def negative_size():
    return (-1).to_bytes(4, "little", signed=True) + (8).to_bytes(4, "little")


@pytest.mark.parametrize("make, status, words", [
    (lambda: zib.pack_file(text_like(1000))[:-1], zib.ZIB_PACKED_SIZE_MISMATCH,
     r"truncated: it ends after (\d+) of (\d+) bytes"),
    (file_cut_with_its_header_mended, zib.ZIB_STREAM_SHORT,
     r"the stream ends after (\d+) of 1000 bytes"),
    (lambda: zib.pack_sound(jumps(999), 11025)[:-3], zib.ZIB_BODY_SHORT,
     r"the body ends after (\d+) of 999 samples"),
    (lambda: zib.pack_sound(jumps(999), 11025, body="stored")[:-3], zib.ZIB_BODY_SHORT,
     r"the body ends after 996 of 999 samples"),
    (negative_size, zib.ZIB_NEGATIVE_SIZE, r"negative unpacked size -1"),
], ids=["file cut", "file cut, header mended", "coded sound cut", "stored sound cut",
        "negative size"])
def test_a_truncated_packed_file_fails_with_the_readers_words(tmp_path, make, status, words):
    packed = make()
    with pytest.raises(zib.ZibError) as caught:
        zib.unpack(packed)
    error = caught.value
    assert error.status == status
    assert re.fullmatch(words, error.detail)
    assert str(error) == f"{error.text}: {error.detail}"
    (tmp_path / "CUT.PAK").write_bytes(packed)
    verdict = run([setting("UNZIB"), "-t", "CUT.PAK"], tmp_path, expect=1).stderr.decode()
    assert verdict.strip() == f"unzib: CUT.PAK: {error.detail}"


def test_inspect_refuses_what_its_header_alone_shows_wrong():
    with pytest.raises(zib.ZibError) as caught:
        zib.inspect(zib.pack_file(b"abc")[:-1])
    assert caught.value.status == zib.ZIB_PACKED_SIZE_MISMATCH
    with pytest.raises(zib.ZibError) as caught:
        zib.inspect(negative_size())
    assert caught.value.status == zib.ZIB_NEGATIVE_SIZE


@pytest.mark.parametrize("rate, body", [
    (0, "coded"), (65536, "coded"), (-1, "coded"), (2**32, "coded"), (2**32 + 11025, "coded"),
    (11025, "x"), (11025, ""), (11025, "Coded"), (11025, None), (11025, 1),
], ids=["rate 0", "rate 65536", "rate -1", "rate 2**32", "rate 2**32 + 11025", 'body "x"',
        "empty body", "upper-case body", "body None", "body 1"])
def test_bad_arguments_are_refused(rate, body):
    with pytest.raises(zib.ZibError) as caught:
        zib.pack_sound(triangle(50), rate, body=body)
    assert caught.value.status == zib.ZIB_BAD_ARGUMENT
    assert str(caught.value).startswith(zib.ZibError(zib.ZIB_BAD_ARGUMENT).text)


# ---- The example of the README ----

def test_the_readme_example_runs_as_shown(tmp_path, capsys):
    example = runpy.run_path(str(HERE / "readme_example.py"))
    packed = zibfile(tmp_path, example["data"])
    samples = bytes(range(0, 250, 5))
    coded, stored = zibvox(tmp_path, samples), zibvox(tmp_path, samples, stored=True)
    assert example["packed"] == packed and example["sound"] == coded
    body = "coded" if len(coded) <= len(stored) else "stored"
    assert capsys.readouterr().out.splitlines() == [
        f"{zib.version()} {len(packed)} {body} {samples[:3].hex()}",
        f"{zib.ZIB_PACKED_SIZE_MISMATCH} truncated: it ends after {len(packed) - 1} of "
        f"{len(packed)} bytes",
    ]


# ---- Finding the library ----

CHILD = """
import json, os, zib
mapped = sorted({line.split(None, 5)[-1].strip() for line in open("/proc/self/maps")
                 if "libzib.so" in line})
print(json.dumps({"module": zib.__file__, "library": zib._library_path, "mapped": mapped,
                  "version": zib.version()}))
"""


def site_packages(prefix):
    """Where `cmake --install` puts the module under a prefix other than /usr."""
    return prefix / "lib" / f"python3.{sys.version_info[1]}" / "dist-packages"


def test_under_usr_local_the_module_goes_where_debians_python_looks(tmp_path):
    python = "/usr/bin/python3"
    if not os.path.exists(python):
        pytest.skip("no Debian python3")
    looked_in = subprocess.run([python, "-c", "import site; print(*site.getsitepackages())"],
                               capture_output=True, text=True, check=True).stdout.split()
    env = dict(os.environ, DESTDIR=str(tmp_path / "root"))
    result = subprocess.run([setting("ZIB_CMAKE"), "--install", setting("ZIB_BUILD_DIR"),
                             "--prefix", "/usr/local", "--component", "python"],
                            cwd=tmp_path, env=env, input=b"", capture_output=True)
    assert result.returncode == 0, result.stderr
    modules = [str(found.relative_to(tmp_path / "root").parent.parent) for found in
               (tmp_path / "root").rglob("zib/__init__.py")]
    assert len(modules) == 1 and "/" + modules[0] in looked_in, (modules, looked_in)


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    prefix = tmp_path_factory.mktemp("installed") / "prefix"
    run([setting("ZIB_CMAKE"), "--install", setting("ZIB_BUILD_DIR"), "--prefix", prefix],
        tmp_path_factory.getbasetemp())
    return prefix


@pytest.mark.parametrize("moved, environment, library_removed", [
    (False, None, False),
    (True, None, False),
    (False, "build", False),
    (True, "build", True),
], ids=["as installed", "moved elsewhere", "ZIB_LIBRARY set too", "library removed"])
def test_the_installed_module_loads_its_own_library(installed, tmp_path, moved, environment,
                                                    library_removed):
    prefix = installed
    if moved:
        prefix = tmp_path / "elsewhere"
        shutil.copytree(installed, prefix, symlinks=True)
    module_dir = site_packages(prefix) / "zib"
    assert sorted(os.listdir(module_dir)) == ["__init__.py", "__init__.pyi", "_location.py",
                                              "py.typed"]
    own = prefix / setting("ZIB_INSTALL_LIBDIR") / "libzib.so.1"
    assert own.exists()
    if library_removed:
        own.unlink()
    env = {key: value for key, value in os.environ.items() if key != "ZIB_LIBRARY"}
    env["PYTHONPATH"] = str(site_packages(prefix))
    if environment == "build":
        env["ZIB_LIBRARY"] = setting("ZIB_LIBRARY")
    result = subprocess.run([sys.executable, "-c", CHILD], cwd=tmp_path, env=env, input=b"",
                            capture_output=True)
    assert result.returncode == 0, result.stderr
    seen = json.loads(result.stdout)
    expected = Path(setting("ZIB_LIBRARY")) if library_removed else own
    assert Path(seen["module"]).resolve() == (module_dir / "__init__.py").resolve()
    assert Path(seen["library"]).resolve() == expected.resolve()
    assert seen["mapped"] == [str(expected.resolve())]
    assert seen["version"] == zib.version()


# ---- Installed with pip ----

def checkout_copy(folder):
    """The source tree as a checkout holds it, without this build's folders, so that pip builds
    the module and its library away from this tree."""
    shutil.copytree(SOURCE, folder, ignore=shutil.ignore_patterns(
        ".git", "build", "build-*", "node_modules", "*.egg-info", "__pycache__", "artifacts"))
    return folder


def without_network(env):
    """`env` with every proxy pointed at a closed local port and no package index, so that any
    download pip tried would fail the install."""
    dead = "http://127.0.0.1:9"
    env = {key: value for key, value in env.items() if not key.lower().endswith("_proxy")}
    env.update(http_proxy=dead, https_proxy=dead, HTTP_PROXY=dead, HTTPS_PROXY=dead,
               PIP_INDEX_URL=dead, PIP_NO_CACHE_DIR="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    return env


def plain_env():
    """The environment of a user's shell: none of the test run's hints to the module."""
    return {key: value for key, value in os.environ.items()
            if key not in ("ZIB_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}


@pytest.fixture(scope="module")
def pip_venv(tmp_path_factory):
    """A fresh virtual environment into which `python3 -m pip install ./python` installed the
    module, offline."""
    base = tmp_path_factory.mktemp("pip")
    checkout_copy(base / "checkout")
    run([sys.executable, "-m", "venv", "venv"], base)
    result = subprocess.run(["../venv/bin/python", "-m", "pip", "install", "./python"],
                            cwd=base / "checkout",
                            env=without_network(plain_env()), input=b"", capture_output=True)
    assert result.returncode == 0, (result.stdout, result.stderr)
    return base / "venv"


def venv_site_packages(venv):
    found = list(venv.glob("lib/python3*/site-packages"))
    assert len(found) == 1, found
    return found[0]


def test_pip_installs_the_module_with_its_library_and_type_hints_offline(pip_venv):
    module_dir = venv_site_packages(pip_venv) / "zib"
    assert sorted(name for name in os.listdir(module_dir) if name != "__pycache__") == [
        "__init__.py", "__init__.pyi", "libzib.so.1", "py.typed"]
    shown = run([pip_venv / "bin" / "python", "-m", "pip", "show", "zib"], pip_venv).stdout
    assert f"Version: {zib.version()}\n" in shown.decode()
    assert "License: MIT\n" in shown.decode()
    # The wheel carries the project's license beside its metadata, as it carries libzib.
    licenses = list(venv_site_packages(pip_venv).glob("zib-*.dist-info/LICENSE"))
    assert len(licenses) == 1, licenses
    assert licenses[0].read_bytes() == (SOURCE / "LICENSE").read_bytes()


PACK_AND_UNPACK = """
import json, zib
data = b"Tessivane " * 500
packed = zib.pack_file(data, parse="smallest")
sound = zib.pack_sound(bytes(range(256)), 11025, body="smaller")
assert zib.unpack(packed) == data and zib.unpack(sound) == bytes(range(256))
print(json.dumps({"library": zib._library_path, "version": zib.version(), "packed": len(packed)}))
"""


def test_the_pip_installed_module_packs_and_unpacks_with_no_library_installed(pip_venv, tmp_path):
    result = subprocess.run([pip_venv / "bin" / "python", "-c", PACK_AND_UNPACK], cwd=tmp_path,
                            env=plain_env(), input=b"", capture_output=True)
    assert result.returncode == 0, result.stderr
    seen = json.loads(result.stdout)
    assert seen["library"] == str(venv_site_packages(pip_venv) / "zib" / "libzib.so.1")
    assert seen["version"] == zib.version()
    assert seen["packed"] == len(zib.pack_file(b"Tessivane " * 500, parse="smallest"))


@pytest.fixture
def venv_without_its_library(pip_venv, tmp_path):
    """A copy of the pip-installed environment whose module has lost its own library."""
    venv = tmp_path / "venv"
    shutil.copytree(pip_venv, venv, symlinks=True)
    (venv_site_packages(venv) / "zib" / "libzib.so.1").unlink()
    return venv


@pytest.mark.parametrize("how", ["ZIB_LIBRARY", "the loader's path"])
def test_the_pip_installed_module_loads_its_own_library_first_then_the_systems(
        pip_venv, venv_without_its_library, installed, tmp_path, how):
    library = installed / setting("ZIB_INSTALL_LIBDIR") / "libzib.so.1"
    env = plain_env()
    if how == "ZIB_LIBRARY":
        env["ZIB_LIBRARY"] = str(library)
    else:
        env["LD_LIBRARY_PATH"] = str(library.parent)
    for venv, expected in ((pip_venv, venv_site_packages(pip_venv) / "zib" / "libzib.so.1"),
                           (venv_without_its_library, library)):
        result = subprocess.run([venv / "bin" / "python", "-c", CHILD], cwd=tmp_path, env=env,
                                input=b"", capture_output=True)
        assert result.returncode == 0, result.stderr
        seen = json.loads(result.stdout)
        assert Path(seen["module"]).parent == venv_site_packages(venv) / "zib"
        assert seen["mapped"] == [str(expected.resolve())]
        assert seen["version"] == zib.version()


NO_LIBRARY_LOADS = """
import ctypes
real = ctypes.CDLL
def refuse(name, *args, **kwargs):
    if "libzib" in str(name):
        raise OSError(f"{name}: cannot open shared object file")
    return real(name, *args, **kwargs)
ctypes.CDLL = refuse
try:
    import zib
except ImportError as error:
    print(error)
"""


def test_when_no_library_loads_the_error_says_what_to_do(tmp_path):
    result = subprocess.run([sys.executable, "-c", NO_LIBRARY_LOADS], cwd=tmp_path,
                            env=dict(plain_env(), PYTHONPATH=str(SOURCE / "python")),
                            input="", capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    message = result.stdout
    assert message.startswith("zib: cannot load libzib.so.1 ("), message
    assert "cannot open" in message, message
    for advice in ("python3 -m pip install ./python", "libzib1", "cmake", "ZIB_LIBRARY"):
        assert advice in message, message


def stub_names():
    """The names that the type hints give the module, as a type checker reads them."""
    import ast
    tree = ast.parse((SOURCE / "python" / "zib" / "__init__.pyi").read_text())
    names = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, ast.Assign):
            names.update(target.id for target in node.targets)
    return {name for name in names if not name.startswith("_")} - {"__all__"}


def test_the_type_hints_name_every_public_name_of_the_module():
    public = {name for name, value in vars(zib).items()
              if not name.startswith("_") and type(value).__name__ != "module"}
    assert stub_names() == public


USER_SCRIPT = """
import zib

packed: bytes = zib.pack_sound(bytearray(b"\\x80" * 10), 11025, body="stored")
info: zib.Info = zib.inspect(packed)
rate: int = info.sample_rate or 0
try:
    zib.unpack(memoryview(packed)[:-1])
except zib.ZibError as error:
    status: int = error.status
"""


@pytest.mark.parametrize("line, complaint", [
    ("", None),
    ('zib.pack_sound(b"", "11025")', 'Argument 2 to "pack_sound"'),
    ('zib.pack_sound(b"", 11025, body="best")', 'Argument "body" to "pack_sound"'),
    ('size: str = zib.inspect(b"").packed_size', "Incompatible types in assignment"),
    ("zib.unpack(42)", 'Argument 1 to "unpack"'),
], ids=["right", "rate as text", "unknown body", "size as text", "not bytes"])
def test_a_type_checker_reads_the_pip_installed_hints(pip_venv, tmp_path, line, complaint):
    mypy = shutil.which("mypy")
    if not mypy:
        pytest.skip("no mypy (tools/setup.sh installs it)")
    (tmp_path / "user.py").write_text(USER_SCRIPT + line + "\n")
    result = subprocess.run([mypy, "--python-executable", pip_venv / "bin" / "python",
                             "--cache-dir", tmp_path / "cache", "--strict", "user.py"],
                            cwd=tmp_path, env=plain_env(), input="", capture_output=True,
                            text=True)
    if complaint is None:
        assert result.returncode == 0, result.stdout
    else:
        assert result.returncode == 1 and complaint in result.stdout, result.stdout


def test_the_type_hints_match_the_module_as_it_runs(tmp_path):
    """stubtest holds every name, argument, default and type of the hints against the module
    it imports, over the library."""
    try:
        import mypy.stubtest  # noqa: F401
    except ImportError:
        pytest.skip("no mypy (tools/setup.sh installs it)")
    result = subprocess.run([sys.executable, "-m", "mypy.stubtest", "--mypy-config-file",
                             os.devnull, "zib"], cwd=tmp_path, input="", capture_output=True,
                            text=True, env=dict(os.environ, PYTHONPATH=str(SOURCE / "python")))
    assert result.returncode == 0, result.stdout + result.stderr


def documented_examples():
    """The Python code that users are shown: the READMEs' python blocks and the examples (after
    "::") in the module's docstrings."""
    import ast
    import textwrap
    examples = {}
    for readme in (SOURCE / "README.md", SOURCE / "python" / "README.md"):
        blocks = re.findall(r"```python\n(.*?)```", readme.read_text(), re.S)
        for number, block in enumerate(blocks, 1):
            examples[f"{readme.relative_to(SOURCE)} block {number}"] = block
    tree = ast.parse((SOURCE / "python" / "zib" / "__init__.py").read_text())
    for node in ast.walk(tree):
        if isinstance(node, (ast.Module, ast.FunctionDef, ast.ClassDef)):
            docstring = ast.get_docstring(node, clean=False) or ""
            for number, block in enumerate(re.findall(r"::\n\n((?:    .*\n|\n)+)", docstring), 1):
                name = getattr(node, "name", "the module")
                examples[f"{name}'s docstring, example {number}"] = textwrap.dedent(block)
    return examples


def test_the_documented_examples_are_found():
    found = documented_examples()
    assert "README.md block 1" in found and "the module's docstring, example 1" in found, found


@pytest.mark.parametrize("name", sorted(documented_examples()))
def test_each_documented_example_passes_mypy_strict(pip_venv, tmp_path, name):
    mypy = shutil.which("mypy")
    if not mypy:
        pytest.skip("no mypy (tools/setup.sh installs it)")
    (tmp_path / "example.py").write_text(documented_examples()[name])
    result = subprocess.run([mypy, "--python-executable", pip_venv / "bin" / "python",
                             "--cache-dir", tmp_path / "cache", "--strict", "example.py"],
                            cwd=tmp_path, env=plain_env(), input="", capture_output=True,
                            text=True)
    assert result.returncode == 0, result.stdout
