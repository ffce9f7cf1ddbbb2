// The page's worker: every byte packed, checked or unpacked goes through libzib, compiled to
// WebAssembly (zib.js and zib.wasm), here, away from the page's own thread.
/* global importScripts, createZibModule */
import {fileKind, packedName} from './names.js';
import {FILE_HEADER_SIZE, LAYOUT, WAVE_HEADER_SIZE, ZIB} from './zib_abi.js';

importScripts('zib.js');
const ready = createZibModule();

const {ZIB_OK, ZIB_OUTPUT_TOO_SMALL, ZIB_KIND_SOUND} = ZIB;
const ZIB_WAVE_REFUSALS = [ZIB.ZIB_WAVE_FORMAT, ZIB.ZIB_WAVE_CHANNELS, ZIB.ZIB_WAVE_BITS];
const BODY_NAMES = {[ZIB.ZIB_BODY_CODED]: 'coded', [ZIB.ZIB_BODY_STORED]: 'stored'};
// The body words of zib_sound_pack and zib_zibvox_pack for the page's choices.
const SOUND_BODIES = {coded: ZIB.ZIB_BODY_CODED, stored: ZIB.ZIB_BODY_STORED,
                      smaller: ZIB.ZIB_BODY_SMALLER};
// zib_file_options: its parse for each choice of the page.
const FILE_PARSES = {zibfile: ZIB.ZIB_PARSE_ZIBFILE, smallest: ZIB.ZIB_PARSE_SMALLEST,
                     smallest_whole_ring: ZIB.ZIB_PARSE_SMALLEST_WHOLE_RING};

// Working memory in the module's heap for one call; freed whatever happens.
function withHeap(zib, sizes, call) {
  const pointers = sizes.map((size) => zib._malloc(Math.max(1, size)));
  try {
    if (pointers.some((pointer) => pointer === 0)) throw new Error('out of memory');
    return call(...pointers);
  } finally {
    pointers.forEach((pointer) => zib._free(pointer));
  }
}

function copyIn(zib, pointer, bytes) {
  zib.HEAPU8.set(bytes, pointer);
}

function copyOut(zib, pointer, size) {
  return zib.HEAPU8.slice(pointer, pointer + size);
}

function u32(zib, pointer) {
  return zib.HEAPU32[pointer >>> 2];
}

// A size_t that a call set, which u32 reads.
const SIZE_T = LAYOUT.size_t.size;

function statusText(zib, status) {
  return zib.UTF8ToString(zib._zib_status_text(status));
}

// Runs a packing call, which returns ZIB_OK or a status with *packed_size set, on `input`.
function packWith(zib, input, capacity, call) {
  return withHeap(zib, [input.length, capacity, SIZE_T], (inPtr, outPtr, sizePtr) => {
    copyIn(zib, inPtr, input);
    const started = performance.now();
    const status = call(inPtr, outPtr, sizePtr);
    const milliseconds = performance.now() - started;
    if (status !== ZIB_OK) return {status, milliseconds};
    return {status, milliseconds, packed: copyOut(zib, outPtr, u32(zib, sizePtr))};
  });
}

// The file options in the module's heap for `call(pointer)`: all zero but the parse.
function withFileOptions(zib, parse, call) {
  if (!(parse in FILE_PARSES)) throw new Error(`no such way to pack files: ${parse}`);
  const layout = LAYOUT.zib_file_options;
  return withHeap(zib, [layout.size], (options) => {
    zib.HEAPU8.fill(0, options, options + layout.size);
    zib.HEAPU32[(options + layout.parse) >>> 2] = FILE_PARSES[parse];
    return call(options);
  });
}

function packFile(zib, input, parse, report) {
  return withFileOptions(zib, parse, (options) => {
    if (input.length >= STREAM_FROM) return packFileInPieces(zib, input, options, report);
    const capacity = zib._zib_file_bound(input.length);
    return packWith(zib, input, capacity, (i, o, s) =>
      zib._zib_file_pack_with(options, i, input.length, o, capacity, s));
  });
}

// A large file goes through the streaming call, which reads it piece by piece, so that the page
// can show how far it has got; the bytes are those of zib_file_pack_with.
const STREAM_FROM = 1 << 20;
const REPORT_EVERY = 1 << 18;

function packFileInPieces(zib, input, options, report) {
  let at = 0;
  let reported = 0;
  const pieces = [];
  const read = zib.addFunction((context, bytes, size) => {
    const count = Math.min(size, input.length - at);
    zib.HEAPU8.set(input.subarray(at, at + count), bytes);
    at += count;
    if (at - reported >= REPORT_EVERY) {
      reported = at;
      report(at / input.length);
    }
    return count;
  }, 'iiii');
  const write = zib.addFunction((context, bytes, size) => {
    pieces.push(copyOut(zib, bytes, size));
    return 0;
  }, 'iiii');
  try {
    return withHeap(zib, [FILE_HEADER_SIZE], (header) => {
      const started = performance.now();
      const status = zib._zib_file_pack_stream_with(options, read, 0, write, 0, header);
      const milliseconds = performance.now() - started;
      if (status !== ZIB_OK) return {status, milliseconds};
      const packed = new Uint8Array(FILE_HEADER_SIZE +
                                    pieces.reduce((sum, piece) => sum + piece.length, 0));
      packed.set(copyOut(zib, header, FILE_HEADER_SIZE), 0);
      let offset = FILE_HEADER_SIZE;
      for (const piece of pieces) {
        packed.set(piece, offset);
        offset += piece.length;
      }
      return {status, milliseconds, packed};
    });
  } finally {
    zib.removeFunction(read);
    zib.removeFunction(write);
  }
}

function packZibvox(zib, name, input, body) {
  const capacity = zib._zib_sound_bound(input.length);
  const nameBytes = new TextEncoder().encode(name + '\0');
  return withHeap(zib, [nameBytes.length], (namePtr) => {
    copyIn(zib, namePtr, nameBytes);
    return packWith(zib, input, capacity, (i, o, s) =>
      zib._zib_zibvox_pack(namePtr, i, input.length, SOUND_BODIES[body], o, capacity, s));
  });
}

// Floating-point mono samples at `rate`: dithered to 8 bits by the library, then packed.
function packConverted(zib, floats, rate, body) {
  const count = floats.length;
  const capacity = zib._zib_sound_bound(count);
  const sizes = [count * Float32Array.BYTES_PER_ELEMENT, count, capacity, SIZE_T];
  return withHeap(zib, sizes, (floatPtr, samplePtr, outPtr, sizePtr) => {
    zib.HEAPF32.set(floats, floatPtr >>> 2);
    const started = performance.now();
    let status = zib._zib_samples_from_float(floatPtr, count, samplePtr);
    if (status === ZIB_OK)
      status = zib._zib_sound_pack(samplePtr, count, rate, SOUND_BODIES[body], outPtr, capacity,
                                   sizePtr);
    const milliseconds = performance.now() - started;
    if (status !== ZIB_OK) return {status, milliseconds};
    return {status, milliseconds, packed: copyOut(zib, outPtr, u32(zib, sizePtr))};
  });
}

// What the header says, as zib_inspect tells it; the status alone when it is no packed header.
function inspect(zib, packed) {
  const at = LAYOUT.zib_info;
  return withHeap(zib, [packed.length, at.size], (inPtr, infoPtr) => {
    copyIn(zib, inPtr, packed);
    const status = zib._zib_inspect(inPtr, packed.length, infoPtr);
    if (status !== ZIB_OK) return {status};
    const field = (offset) => u32(zib, infoPtr + offset);
    const kind = field(at.kind) === ZIB_KIND_SOUND ? 'sound' : 'file';
    return {
      status, kind, packedSize: field(at.packed_size), unpackedSize: field(at.unpacked_size),
      rate: kind === 'sound' ? field(at.sample_rate) : 0,
      body: kind === 'sound' ? BODY_NAMES[field(at.body)] : ''
    };
  });
}

// Unpacks and checks `packed` as unzib -t does: the bytes or samples, or the reader's verdict.
function unpack(zib, packed, expected) {
  // A well-formed stream gives at most 9 bytes for each packed byte; a header that promises
  // more is damaged, and the reader says how with any room.
  let capacity = Math.min(expected, packed.length * 9 + 64);
  for (;;) {
    const result = withHeap(zib, [packed.length, capacity, SIZE_T, LAYOUT.zib_fault.size, 256],
                            (inPtr, outPtr, sizePtr, faultPtr, textPtr) => {
      copyIn(zib, inPtr, packed);
      const status = zib._zib_unpack_detailed(inPtr, packed.length, outPtr, capacity, sizePtr,
                                              faultPtr);
      const size = u32(zib, sizePtr);
      if (status === ZIB_OK) return {status, bytes: copyOut(zib, outPtr, size)};
      if (status === ZIB_OUTPUT_TOO_SMALL) return {status, size};
      zib._zib_fault_text(faultPtr, textPtr, 256);
      return {status, verdict: zib.UTF8ToString(textPtr)};
    });
    if (result.status !== ZIB_OUTPUT_TOO_SMALL || result.size <= capacity) return result;
    capacity = result.size;
  }
}

// The .WAV file that unzib writes for these samples: zib_wave_header's header, the samples, and
// a pad byte behind an odd count.
function waveFile(zib, samples, rate) {
  const wave = new Uint8Array(WAVE_HEADER_SIZE + samples.length + (samples.length & 1));
  withHeap(zib, [WAVE_HEADER_SIZE], (header) => {
    const status = zib._zib_wave_header(rate, samples.length, header);
    if (status !== ZIB_OK) throw new Error(statusText(zib, status));
    wave.set(copyOut(zib, header, WAVE_HEADER_SIZE), 0);
  });
  wave.set(samples, WAVE_HEADER_SIZE);
  return wave;
}

// A packed sound made here, unpacked again: the samples for the waveform, and the .WAV file for
// the player and the download.
function packedSound(zib, packed) {
  const info = inspect(zib, packed);
  const samples = unpack(zib, packed, info.unpackedSize).bytes;
  return {info, samples, wave: waveFile(zib, samples, info.rate)};
}

function checkPacked(zib, bytes) {
  const info = inspect(zib, bytes);
  const checked = unpack(zib, bytes, info.status === ZIB_OK ? info.unpackedSize : 0);
  const reply = {action: 'checked', info, status: checked.status};
  if (checked.status !== ZIB_OK) {
    reply.verdict = checked.verdict;
    return reply;
  }
  reply.verdict = 'ok';
  reply.unpacked = checked.bytes;
  if (info.kind === 'sound') reply.wave = waveFile(zib, checked.bytes, info.rate);
  return reply;
}

function packOne(zib, request, bytes, report) {
  const {name, body, parse} = request;
  const kind = fileKind(name);
  if (kind === 'zibvox') {
    const result = packZibvox(zib, name, bytes, body);
    if (ZIB_WAVE_REFUSALS.includes(result.status))
      return {action: 'convert', reason: statusText(zib, result.status)};
    return soundReply(zib, result, {how: 'zibvox', output: packedName(name)});
  }
  if (kind === 'audio') return {action: 'convert', reason: ''};
  const result = packFile(zib, bytes, parse, report);
  if (result.status !== ZIB_OK)
    return {action: 'failed', verdict: statusText(zib, result.status)};
  return {action: 'packed', how: 'file', output: packedName(name), packed: result.packed,
          milliseconds: result.milliseconds, info: inspect(zib, result.packed)};
}

function soundReply(zib, result, fields) {
  if (result.status !== ZIB_OK)
    return {action: 'failed', verdict: statusText(zib, result.status)};
  const {info, samples, wave} = packedSound(zib, result.packed);
  return {action: 'packed', ...fields, packed: result.packed, milliseconds: result.milliseconds,
          info, samples, wave};
}

async function answer(zib, request) {
  if (request.op === 'version') return {version: zib.UTF8ToString(zib._zib_version_string())};
  if (request.op === 'convert') {
    const result = packConverted(zib, request.floats, request.rate, request.body);
    return soundReply(zib, result, {how: 'converted', output: packedName(request.name)});
  }
  const bytes = new Uint8Array(await request.file.arrayBuffer());
  // A packed file or sound, whatever its name, is checked rather than packed again; so is a
  // damaged one under a packed name, which ends in a capital Z (a .gz or .xz is packed).
  const head = inspect(zib, bytes);
  if (head.status === ZIB_OK || /Z$/.test(request.name)) return checkPacked(zib, bytes);
  return packOne(zib, request, bytes, (fraction) => self.postMessage({id: request.id, fraction}));
}

// One request at a time, in the order they come.
let queue = Promise.resolve();
self.onmessage = (event) => {
  const request = event.data;
  queue = queue.then(async () => {
    let reply;
    try {
      reply = await answer(await ready, request);
    } catch (error) {
      reply = {action: 'failed', verdict: String(error.message || error)};
    }
    reply.id = request.id;
    const transfer = [reply.packed, reply.unpacked, reply.samples, reply.wave]
      .filter(Boolean).map((array) => array.buffer);
    self.postMessage(reply, transfer);
  });
};
