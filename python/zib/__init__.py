"""Packed sounds and packed files of Tessivane modules, through libzib.so.1.

The bytes are those that zibvox and zibfile write, and unpack() checks every rule that
``unzib -t`` checks::

    import zib

    packed = zib.pack_file(b"Tessivane " * 100)        # what zibfile writes for these bytes
    smallest = zib.pack_file(b"Tessivane " * 100, parse="smallest")   # never larger
    info = zib.inspect(packed)                         # Info(kind='file', packed_size=..., ...)
    assert zib.unpack(packed) == b"Tessivane " * 100
    sound = zib.pack_sound(bytes(range(0, 250, 5)), 11025, body="stored")   # as zibvox -n
    try:
        zib.unpack(packed[:-1])
    except zib.ZibError as error:                      # error.status == zib.ZIB_PACKED_SIZE_MISMATCH
        print(error)

Every input may be any bytes-like object (bytes, bytearray, memoryview, array, ...); a writable
or a bytes one is handed to the library in place. Every status but ZIB_OK raises ZibError.

The library is looked for first beside the module (``python3 -m pip install ./python`` builds
it from the source tree and puts it there), then in this installation's own library folder
(``cmake --install``), then at the path in the environment variable ZIB_LIBRARY, then by the
system's loader (the Debian package libzib1), then in /usr/local/lib, where ``cmake --install``
puts it; ``zib._library_path`` tells which one was loaded.
"""

import ctypes
import ctypes.util
import dataclasses
import operator
import os
import sys

__all__ = ["Info", "ZibError", "inspect", "pack_file", "pack_sound", "samples_from_float", "unpack",
           "version", "version_number"]

# The statuses of zib.h; the numbers never change.
ZIB_OK = 0
ZIB_BAD_ARGUMENT = 1
ZIB_OUTPUT_TOO_SMALL = 2
ZIB_TOO_LARGE = 3
ZIB_NOT_PACKED = 4
ZIB_NO_MEMORY = 5
ZIB_READ_FAILED = 6
ZIB_WRITE_FAILED = 7
ZIB_INPUT_SHORT = 8
ZIB_PACKED_SIZE_MISMATCH = 20
ZIB_NEGATIVE_SIZE = 21
ZIB_STREAM_SHORT = 22
ZIB_PAIR_PAST_END = 23
ZIB_PAIR_BEFORE_INPUT = 24
ZIB_FLAG_BITS_SET = 25
ZIB_TRAILING_BYTES = 26
ZIB_BODY_SHORT = 27
ZIB_BODY_LONG = 28
ZIB_LAST_HALF_NOT_ZERO = 29
ZIB_WAVE_FORMAT = 40
ZIB_WAVE_CHANNELS = 41
ZIB_WAVE_BITS = 42

ZIB_KIND_FILE = 1
ZIB_KIND_SOUND = 2
ZIB_BODY_CODED = 0
ZIB_BODY_STORED = 1
ZIB_BODY_SMALLER = 4
ZIB_BODY_FALLBACK = 3
ZIB_NOTICE_NONE = 0
ZIB_NOTICE_NOT_WAVE = 1
ZIB_NOTICE_DATA_ENDS = 2
ZIB_PARSE_ZIBFILE = 0
ZIB_PARSE_SMALLEST = 1
ZIB_PARSE_SMALLEST_WHOLE_RING = 2

# The faults of a packed file or sound, for which the reader has words of its own.
_FAULTS = frozenset([ZIB_NOT_PACKED, *range(ZIB_PACKED_SIZE_MISMATCH, ZIB_LAST_HALF_NOT_ZERO + 1)])

_PARSES = {"zibfile": ZIB_PARSE_ZIBFILE, "smallest": ZIB_PARSE_SMALLEST,
           "smallest_whole_ring": ZIB_PARSE_SMALLEST_WHOLE_RING}
_BODIES = {"coded": ZIB_BODY_CODED, "stored": ZIB_BODY_STORED, "smaller": ZIB_BODY_SMALLER}
_BODY_NAMES = {ZIB_BODY_CODED: "coded", ZIB_BODY_STORED: "stored"}
_KIND_NAMES = {ZIB_KIND_FILE: "file", ZIB_KIND_SOUND: "sound"}

# libzib.dll on Windows, beside the programs in the zip's bin folder.
_LIBRARY_NAME = "libzib.dll" if os.name == "nt" else "libzib.so.1"
_LOCAL_LIBRARY_DIRS = ["/usr/local/lib", "/usr/local/lib64"]


# ---- Loading the library ----

def _library_candidates():
    """The places to load libzib.so.1 from, in order."""
    here = os.path.dirname(os.path.realpath(__file__))
    beside = os.path.join(here, _LIBRARY_NAME)  # the copy that pip's install carries
    if os.path.exists(beside):
        yield beside
    try:
        from . import _location  # written by `cmake --install`; absent in the source tree
    except ImportError:
        pass
    else:
        own = os.path.normpath(os.path.join(here, _location.LIBRARY_DIR, _LIBRARY_NAME))
        if os.path.exists(own):
            yield own
    from_environment = os.environ.get("ZIB_LIBRARY")
    if from_environment:
        yield from_environment
    # Only the major version this module is written for: find_library may name another one.
    found = ctypes.util.find_library("zib")
    if found and os.path.basename(found) == _LIBRARY_NAME:
        yield found
    yield _LIBRARY_NAME
    # Where `cmake --install` puts it by default, which the loader searches only once ldconfig
    # has run.
    for folder in _LOCAL_LIBRARY_DIRS:
        yield os.path.join(folder, _LIBRARY_NAME)


def _load():
    # A library named for this run that is not there is a mistake to say, not to go past to
    # another library, which would make the run other than the one asked for.
    named = os.environ.get("ZIB_LIBRARY")
    if named and not os.path.exists(named):
        raise ImportError(f"zib: ZIB_LIBRARY names {named}, which does not exist")
    failures = []
    for candidate in _library_candidates():
        try:
            return ctypes.CDLL(candidate), candidate
        except OSError as error:
            failures.append(str(error))  # each names its file
    raise ImportError(
        f"zib: cannot load {_LIBRARY_NAME} ({'; '.join(failures)}). Install the module with "
        f"`python3 -m pip install ./python` from the project's source tree, which builds the "
        f"library into it; or install the library (the Debian package libzib1, or `cmake "
        f"--install` of the project); or set ZIB_LIBRARY to the library's path")


_lib, _library_path = _load()


def _bind(name, restype, *argtypes):
    """The library's function `name`, typed; one that this library lacks fails when called."""
    try:
        function = getattr(_lib, name)
    except AttributeError:
        def function(*args):
            raise NotImplementedError(f"{_library_path} has no {name}")
        return function
    function.restype = restype
    function.argtypes = argtypes
    return function


class _Info(ctypes.Structure):
    _fields_ = [
        ("kind", ctypes.c_int),
        ("packed_size", ctypes.c_uint32),
        ("unpacked_size", ctypes.c_uint32),
        ("sample_rate", ctypes.c_uint),
        ("body", ctypes.c_int),
    ]


class _FileOptions(ctypes.Structure):
    _fields_ = [
        ("parse", ctypes.c_int),
        ("workers", ctypes.c_uint),
        ("reserved", ctypes.c_uint * 6),
    ]


class _Fault(ctypes.Structure):
    _fields_ = [
        ("status", ctypes.c_int),
        ("produced", ctypes.c_longlong),
        ("expected", ctypes.c_longlong),
        ("detail", ctypes.c_longlong),
        ("escapes", ctypes.c_longlong),
    ]


_size_p = ctypes.POINTER(ctypes.c_size_t)
_version_string = _bind("zib_version_string", ctypes.c_char_p)
_version_number = _bind("zib_version_number", ctypes.c_uint)
_status_text = _bind("zib_status_text", ctypes.c_char_p, ctypes.c_int)
_file_bound = _bind("zib_file_bound", ctypes.c_size_t, ctypes.c_size_t)
_file_pack = _bind("zib_file_pack", ctypes.c_int,
                   ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t, _size_p)
_file_pack_with = _bind("zib_file_pack_with", ctypes.c_int, ctypes.POINTER(_FileOptions),
                        ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t, _size_p)
_sound_bound = _bind("zib_sound_bound", ctypes.c_size_t, ctypes.c_size_t)
_sound_pack = _bind("zib_sound_pack", ctypes.c_int,
                    ctypes.c_void_p, ctypes.c_size_t, ctypes.c_uint, ctypes.c_int,
                    ctypes.c_void_p, ctypes.c_size_t, _size_p)
_samples_from_float = _bind("zib_samples_from_float", ctypes.c_int,
                            ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p)
_inspect = _bind("zib_inspect", ctypes.c_int,
                 ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(_Info))
_unpack_detailed = _bind("zib_unpack_detailed", ctypes.c_int,
                         ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t,
                         _size_p, ctypes.POINTER(_Fault))
_fault_text = _bind("zib_fault_text", ctypes.c_size_t,
                    ctypes.POINTER(_Fault), ctypes.c_char_p, ctypes.c_size_t)


# ---- The Python side ----

class ZibError(Exception):
    """A status of the library other than ZIB_OK.

    ``status`` is its number (one of the ZIB_* constants), ``text`` the library's line for it,
    and ``detail`` the reader's own words for a fault of a packed file or sound (None when there
    are none); the message is the text, followed by the detail.
    """

    def __init__(self, status, detail=None):
        super().__init__(status, detail)
        self.status = status
        self.text = _status_text(status).decode("utf-8", "replace")
        self.detail = detail

    def __str__(self):
        return f"{self.text}: {self.detail}" if self.detail else self.text


@dataclasses.dataclass(frozen=True)
class Info:
    """What a packed file or sound holds, told from its header.

    ``kind`` is "file" or "sound"; ``packed_size`` the bytes of the whole packed file or sound;
    ``unpacked_size`` the bytes of a file or the samples of a sound; ``sample_rate`` a sound's
    rate in Hz and ``body`` its "coded" or "stored", both None for a file.
    """

    kind: str
    packed_size: int
    unpacked_size: int
    sample_rate: "int | None"
    body: "str | None"


# The formats' sizes are signed 32-bit: the library refuses 2 GiB or more.
_SIZE_LIMIT = 1 << 31


class _Input:
    """Any bytes-like object as a pointer and a size for the length of a `with` block.

    bytes and writable buffers are handed over in place; what ctypes cannot point into (a
    read-only view of part of an object, a buffer that is not contiguous) is copied, unless it
    is too large for the library: then `too_large` (the status the library gives for an input of
    2 GiB or more) is raised before a byte is copied.
    """

    def __init__(self, data, too_large=ZIB_TOO_LARGE):
        self._view = None
        self._array = None
        if isinstance(data, bytes):
            self.pointer, self.size = data, len(data)
            return
        try:
            view = memoryview(data)
        except TypeError:
            raise TypeError(
                f"a bytes-like object is required, not {type(data).__name__!r}") from None
        needs_copy = not view.c_contiguous or (
            view.readonly and not (isinstance(view.obj, bytes) and len(view.obj) == view.nbytes))
        if needs_copy and view.nbytes >= _SIZE_LIMIT:
            view.release()
            raise ZibError(too_large)
        if not view.c_contiguous:
            copy = view.tobytes()
            view.release()
            self.pointer, self.size = copy, len(copy)
            return
        self._view = view
        self.size = view.nbytes
        if self.size == 0:
            self.pointer = None
        elif not view.readonly:
            self._array = (ctypes.c_char * self.size).from_buffer(view)
            self.pointer = self._array
        elif isinstance(view.obj, bytes) and len(view.obj) == self.size:
            self.pointer = view.obj  # a contiguous view as long as its bytes is all of them
        else:
            self.pointer = view.tobytes()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        # The exports end here, so that a bytearray can be resized again.
        self.pointer = self._array = None
        if self._view is not None:
            self._view.release()


def _check(status, detail=None):
    if status != ZIB_OK:
        raise ZibError(status, detail)


def _fault_words(fault):
    size = 256
    while True:
        text = ctypes.create_string_buffer(size)
        length = _fault_text(ctypes.byref(fault), text, size)
        if length < size:
            return text.value.decode("utf-8", "replace")
        size = length + 1


def _refuse_too_large(source):
    """The library's refusal of an input of 2 GiB or more, before a buffer for its output is
    taken (which would be larger still)."""
    if source.size >= _SIZE_LIMIT:
        raise ZibError(ZIB_TOO_LARGE)


def _pack(call, capacity):
    """The bytes that `call(buffer, capacity, &size)` packs, in a buffer of `capacity` first."""
    size = ctypes.c_size_t(0)
    while True:
        output = ctypes.create_string_buffer(capacity)
        status = call(output, capacity, ctypes.byref(size))
        if status == ZIB_OUTPUT_TOO_SMALL and size.value > capacity:
            capacity = size.value
            continue
        _check(status)
        return ctypes.string_at(output, size.value)


def version():
    """The version of the loaded library, "1.3.0"."""
    return _version_string().decode("ascii")


def version_number():
    """The version of the loaded library as one number, major * 10000 + minor * 100 + patch."""
    return _version_number()


def pack_file(data, parse="zibfile"):
    """The packed file of a file holding `data` (any bytes-like object).

    `parse` is "zibfile" (what zibfile writes), "smallest" (the smallest packed file that reads
    only what zibfile's files read, so that every reader of them reads it) or
    "smallest_whole_ring" (smaller still on data that repeats 4079 to 4096 bytes back, for
    readers that take the whole ring, as unzib and this module do). Another parse raises ZibError
    with ZIB_BAD_ARGUMENT.
    """
    if not isinstance(parse, str) or parse not in _PARSES:
        raise ZibError(ZIB_BAD_ARGUMENT,
                       f'the parse is "zibfile", "smallest" or "smallest_whole_ring", not {parse!r}')
    options = _FileOptions(parse=_PARSES[parse])

    def call(source, output, capacity, size):
        if parse == "zibfile":  # a library before zib_file_pack_with packs these too
            return _file_pack(source.pointer, source.size, output, capacity, size)
        return _file_pack_with(ctypes.byref(options), source.pointer, source.size, output,
                               capacity, size)

    with _Input(data, ZIB_TOO_LARGE) as source:
        _refuse_too_large(source)
        return _pack(lambda output, capacity, size: call(source, output, capacity, size),
                     _file_bound(source.size))


def pack_sound(samples, rate, body="coded"):
    """The packed sound of unsigned 8-bit mono `samples` (any bytes-like object) at `rate` Hz.

    `body` is "coded" (as zibvox writes it), "stored" (as zibvox -n writes it) or "smaller" (the
    smaller of the two, coded when they are the same size). A rate outside 1 to 65535 Hz or
    another body raises ZibError with ZIB_BAD_ARGUMENT.
    """
    rate = operator.index(rate)
    if not 0 <= rate <= 0xFFFFFFFF:  # beyond what the library's unsigned can hold
        raise ZibError(ZIB_BAD_ARGUMENT, f"a sample rate of {rate} Hz")
    if not isinstance(body, str) or body not in _BODIES:
        raise ZibError(ZIB_BAD_ARGUMENT, f'the body is "coded", "stored" or "smaller", not {body!r}')
    with _Input(samples, ZIB_TOO_LARGE) as source:
        _refuse_too_large(source)
        return _pack(lambda output, capacity, size:
                     _sound_pack(source.pointer, source.size, rate, _BODIES[body],
                                 output, capacity, size),
                     _sound_bound(source.size))


# The formats of buffers of floats in this machine's order: 32-bit ones are taken as they are,
# 64-bit ones level by level.
_FLOAT32_FORMATS = ("f", "@f", "=f", "<f" if sys.byteorder == "little" else ">f")
_FLOAT64_FORMATS = ("d", "@d", "=d", "<d" if sys.byteorder == "little" else ">d")


def _float_levels(view):
    """The levels of a buffer of floats, as the library's 32-bit floats and their count."""
    if view.format in _FLOAT32_FORMATS:
        count = view.nbytes // 4
        whole = view if view.c_contiguous else view.tobytes()
        return ((ctypes.c_float * count).from_buffer_copy(whole) if count else None), count
    if view.format in _FLOAT64_FORMATS:
        values = memoryview(view.tobytes()).cast("d").tolist()
        return ((ctypes.c_float * len(values))(*values) if values else None), len(values)
    # Bytes of float32 data, or integers, would be taken for small numbers without a word.
    raise TypeError(f"a buffer of levels holds floats, not items of format {view.format!r} "
                    "(cast it, as memoryview(data).cast('f'), if its bytes are 32-bit floats)")


def samples_from_float(levels):
    """Unsigned 8-bit samples for pack_sound from mono levels of full scale -1.0 to 1.0.

    `levels` is a buffer of floats (array("f") or array("d"), a float32 or float64 array, a
    memoryview cast to "f") or any sequence of numbers that is not a buffer. A buffer of another
    format, such as bytes holding float32 data, raises TypeError: cast it first, as
    ``memoryview(data).cast("f")``. 0.0 gives 128; each sample is dithered, rounded and clipped
    as the library does it, so the same levels always give the same bytes.
    """
    try:
        view = memoryview(levels)
    except TypeError:
        view = None
    if view is not None:
        with view:
            floats, count = _float_levels(view)
    else:
        values = [float(level) for level in levels]
        count = len(values)
        floats = (ctypes.c_float * count)(*values) if count else None
    samples = ctypes.create_string_buffer(count)
    _check(_samples_from_float(floats, count, samples if count else None))
    return samples.raw[:count]


def inspect(packed):
    """An Info of what `packed` holds, told from its header alone, as unzib tells it."""
    info = _Info()
    with _Input(packed, ZIB_NOT_PACKED) as source:
        _check(_inspect(source.pointer, source.size, ctypes.byref(info)))
    sound = info.kind == ZIB_KIND_SOUND
    return Info(
        kind=_KIND_NAMES[info.kind],
        packed_size=info.packed_size,
        unpacked_size=info.unpacked_size,
        sample_rate=info.sample_rate if sound else None,
        body=_BODY_NAMES[info.body] if sound else None,
    )


# The most bytes that one byte of a packed file or sound can stand for: eight pairs of 18 bytes
# under a flag byte give 144 for 17. A header that promises more than this is not believed
# before the body has shown it.
_MOST_PER_PACKED_BYTE = 9


def _unpack(source, capacity):
    """Unpacks into a buffer of `capacity` bytes first, a larger one when the library asks."""
    size = ctypes.c_size_t(0)
    fault = _Fault()
    while True:
        output = ctypes.create_string_buffer(capacity)
        status = _unpack_detailed(source.pointer, source.size, output, capacity,
                                  ctypes.byref(size), ctypes.byref(fault))
        if status == ZIB_OUTPUT_TOO_SMALL and size.value > capacity:
            capacity = size.value
            continue
        if status in _FAULTS:
            words = _fault_words(fault)
            _check(status, words if words != _status_text(status).decode() else None)
        _check(status)
        return ctypes.string_at(output, size.value)


def unpack(packed):
    """The bytes of a packed file, or the samples of a packed sound, in `packed`.

    Every rule that ``unzib -t`` checks is checked; a fault raises ZibError whose detail gives
    the reader's words for it, such as "the stream ends after 10 of 11 bytes".
    """
    with _Input(packed, ZIB_NOT_PACKED) as source:
        info = _Info()
        capacity = 0
        if _inspect(source.pointer, source.size, ctypes.byref(info)) == ZIB_OK:
            capacity = min(info.unpacked_size, _MOST_PER_PACKED_BYTE * source.size)
        return _unpack(source, capacity)
