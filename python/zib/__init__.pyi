# The types of the module zib, for type checkers and editors.
from dataclasses import dataclass
from typing import Iterable, Literal, Optional, SupportsFloat, SupportsIndex, Union

from _typeshed import ReadableBuffer as _Bytes

_Body = Literal["coded", "stored", "smaller"]
_Parse = Literal["zibfile", "smallest", "smallest_whole_ring"]

__all__ = ["Info", "ZibError", "inspect", "pack_file", "pack_sound", "samples_from_float",
           "unpack", "version", "version_number"]

ZIB_OK: int
ZIB_BAD_ARGUMENT: int
ZIB_OUTPUT_TOO_SMALL: int
ZIB_TOO_LARGE: int
ZIB_NOT_PACKED: int
ZIB_NO_MEMORY: int
ZIB_READ_FAILED: int
ZIB_WRITE_FAILED: int
ZIB_INPUT_SHORT: int
ZIB_PACKED_SIZE_MISMATCH: int
ZIB_NEGATIVE_SIZE: int
ZIB_STREAM_SHORT: int
ZIB_PAIR_PAST_END: int
ZIB_PAIR_BEFORE_INPUT: int
ZIB_FLAG_BITS_SET: int
ZIB_TRAILING_BYTES: int
ZIB_BODY_SHORT: int
ZIB_BODY_LONG: int
ZIB_LAST_HALF_NOT_ZERO: int
ZIB_WAVE_FORMAT: int
ZIB_WAVE_CHANNELS: int
ZIB_WAVE_BITS: int

ZIB_KIND_FILE: int
ZIB_KIND_SOUND: int
ZIB_BODY_CODED: int
ZIB_BODY_STORED: int
ZIB_BODY_SMALLER: int
ZIB_BODY_FALLBACK: int
ZIB_NOTICE_NONE: int
ZIB_NOTICE_NOT_WAVE: int
ZIB_NOTICE_DATA_ENDS: int
ZIB_PARSE_ZIBFILE: int
ZIB_PARSE_SMALLEST: int
ZIB_PARSE_SMALLEST_WHOLE_RING: int

_library_path: str

class ZibError(Exception):
    status: int
    text: str
    detail: Optional[str]
    def __init__(self, status: int, detail: Optional[str] = ...) -> None: ...

@dataclass(frozen=True)
class Info:
    kind: Literal["file", "sound"]
    packed_size: int
    unpacked_size: int
    sample_rate: Optional[int]
    body: Optional[Literal["coded", "stored"]]

def version() -> str: ...
def version_number() -> int: ...
def pack_file(data: _Bytes, parse: _Parse = ...) -> bytes: ...
def pack_sound(samples: _Bytes, rate: SupportsIndex, body: _Body = ...) -> bytes: ...
def samples_from_float(levels: Union[_Bytes, Iterable[SupportsFloat]]) -> bytes: ...
def inspect(packed: _Bytes) -> Info: ...
def unpack(packed: _Bytes) -> bytes: ...
