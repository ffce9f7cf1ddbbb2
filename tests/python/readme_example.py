import zib

data = b"Tessivane modules pack their sounds and files. " * 40
packed = zib.pack_file(data)                 # the bytes that zibfile writes for this data
info = zib.inspect(packed)                   # Info(kind='file', packed_size=..., ...)
assert info.kind == "file" and info.unpacked_size == len(data) and zib.unpack(packed) == data
sound = zib.pack_sound(bytes(range(0, 250, 5)), 11025)   # as zibvox; body="stored" as zibvox -n
print(zib.version(), info.packed_size, zib.inspect(sound).body, zib.unpack(sound)[:3].hex())
try: zib.unpack(packed[:-1])
except zib.ZibError as error: print(error.status, error.detail)
