// The page's worker: every byte packed, checked or unpacked goes through libzib, compiled to
// WebAssembly (zib.js and zib.wasm), here, away from the page's own thread.
/* global importScripts, createZibModule */
import {carriesSoundSignature, fileKind, packedName, riffWave, soundFormatName} from './names.js';
import {FILE_HEADER_SIZE, LAYOUT, WAVE_HEADER_SIZE, ZIB} from './zib_abi.js';

importScripts('zib.js');
const ready = createZibModule();

// The conversion module (convert.js and convert.wasm: zib's decoding, mixing, resampling and
// dither, with libsndfile, its codecs and libsoxr), loaded when a sound first needs converting.
let conversion = null;
function converter() {
  if (!conversion) {
    importScripts('convert.js');
    /* global createConvertModule */
    conversion = createConvertModule();
  }
  return conversion;
}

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

// zibvox's packing, with what zibvox would say of the input (zib prints it as "zib: NAME: ...").
function packZibvox(zib, name, input, body) {
  const capacity = zib._zib_sound_bound(input.length);
  const nameBytes = new TextEncoder().encode(name + '\0');
  return withHeap(zib, [nameBytes.length, LAYOUT.zib_notice.size, 256], (namePtr, noticePtr,
                                                                       textPtr) => {
    copyIn(zib, namePtr, nameBytes);
    const result = packWith(zib, input, capacity, (i, o, s) =>
      zib._zib_zibvox_pack_detailed(namePtr, i, input.length, SOUND_BODIES[body], o, capacity, s,
                                    noticePtr));
    zib._zib_notice_text(noticePtr, textPtr, 256);
    result.notice = zib.UTF8ToString(textPtr);
    return result;
  });
}

// 8-bit samples at `rate`, packed with the chosen body.
function packSamples(zib, samples, rate, body) {
  const capacity = zib._zib_sound_bound(samples.length);
  return packWith(zib, samples, capacity, (i, o, s) =>
    zib._zib_sound_pack(i, samples.length, rate, SOUND_BODIES[body], o, capacity, s));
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
  if (info.kind === 'sound') {
    reply.wave = waveFile(zib, checked.bytes, info.rate);
    reply.waveform = envelope(checked.bytes, asUnsigned);
  }
  return reply;
}

// ---- Sounds converted as zib converts them ----

// A waveform at display resolution: the lowest and highest sample of each of at most `columns`
// stretches, one after the other, so that a long sound's full samples are not kept for it.
const WAVEFORM_COLUMNS = 2048;
function envelope(samples, level) {
  const columns = Math.min(WAVEFORM_COLUMNS, samples.length);
  const peaks = new Float32Array(2 * columns);
  for (let x = 0; x < columns; x++) {
    const start = Math.floor((x * samples.length) / columns);
    const end = Math.max(start + 1, Math.floor(((x + 1) * samples.length) / columns));
    let low = Infinity;
    let high = -Infinity;
    for (let i = start; i < end; i++) {
      const value = level(samples[i]);
      if (value < low) low = value;
      if (value > high) high = value;
    }
    peaks[2 * x] = low;
    peaks[2 * x + 1] = high;
  }
  return peaks;
}
const asFloat = (value) => value;
const asUnsigned = (value) => (value - 128) / 128;

// Runs `call` with the conversion module's progress told as fractions of the whole (a step of
// it, decoding or resampling, is `share` of it from `from`), never more often than each percent.
function withReport(convert, report, from, share, call) {
  let told = -1;
  convert.onProgress = (fraction) => {
    const whole = from + share * fraction;
    if (whole - told >= 0.01) {
      told = whole;
      report(whole);
    }
  };
  try {
    return call();
  } finally {
    convert.onProgress = null;
  }
}

function problemOf(convert, sound) {
  return convert.UTF8ToString(convert._convert_problem(sound));
}

// Converts a sound of the conversion module, made by `make(convert)`, to `request.rate` (the
// source's own rate when none is chosen, as zib does), dithers it and packs it: zib's arithmetic
// from the decoded samples on. A failure says why in zib's words.
async function convertAndPack(zib, request, report, make) {
  const convert = await converter();
  const sound = make(convert);
  if (!sound) return {failed: {action: 'failed', verdict: 'out of memory'}};
  try {
    const status = convert._convert_status(sound);
    if (status !== 0)
      return {failed: {action: 'failed', verdict: problemOf(convert, sound)}, notSound: status === 2};
    const sourceRate = convert._convert_source_rate(sound);
    const rate = request.rate || Math.round(sourceRate);
    if (!(rate >= 1 && rate <= 65535))
      return {failed: {action: 'failed', verdict: `its rate of ${Math.round(sourceRate)} Hz does ` +
                       'not fit a packed sound (1 to 65535 Hz); choose a rate'}};
    const frames = convert._convert_frames(sound);
    const mono = convert._convert_mono(sound) >>> 2;
    const original = envelope(convert.HEAPF32.subarray(mono, mono + frames), asFloat);
    const started = performance.now();
    const converted = withReport(convert, report, 0.5, 0.5, () =>
      convert._convert_to_rate(sound, rate));
    if (converted !== 0) return {failed: {action: 'failed', verdict: problemOf(convert, sound)}};
    const at = convert._convert_samples(sound);
    const samples = convert.HEAPU8.subarray(at, at + convert._convert_sample_count(sound));
    const result = packSamples(zib, samples, rate, request.body);
    result.milliseconds += performance.now() - started;
    return {result, original, channels: convert._convert_channels(sound), sourceRate};
  } finally {
    convert._convert_free(sound);
  }
}

// A whole sound file decoded by libsndfile in the conversion module, as zib decodes it.
function decodeWith(bytes, report) {
  return (convert) => withHeap(convert, [bytes.length], (pointer) => {
    copyIn(convert, pointer, bytes);
    return withReport(convert, report, 0, 0.5, () => convert._convert_decode(pointer, bytes.length));
  });
}

// A packed sound's samples, to be converted to another rate.
function unsignedWith(samples, rate) {
  return (convert) => withHeap(convert, [samples.length], (pointer) => {
    copyIn(convert, pointer, samples);
    return convert._convert_from_unsigned(pointer, samples.length, rate);
  });
}

// Channels a browser decoded, one after another, at `rate`.
function channelsWith(planar, frames, channels, rate) {
  return (convert) => withHeap(convert, [planar.byteLength], (pointer) => {
    convert.HEAPF32.set(planar, pointer >>> 2);
    return convert._convert_from_channels(pointer, frames, channels, rate);
  });
}

// The reply for a converted sound; `fields` says how it came and what to tell.
function convertedReply(zib, converted, fields) {
  if (converted.failed) return converted.failed;
  return soundReply(zib, converted.result, {how: 'converted', channels: converted.channels,
                                            sourceRate: converted.sourceRate,
                                            original: converted.original, ...fields});
}

async function packOne(zib, request, bytes, report) {
  const {name, body, parse} = request;
  const kind = fileKind(name);
  const output = packedName(name);
  if (kind === 'zibvox') {
    // zibvox takes a .WAV file that is not RIFF WAVE for headerless samples; zib, which packs
    // whole trees, takes it for a broken sound.
    if (/\.wav$/i.test(name) && !riffWave(bytes))
      return {action: 'failed', verdict: 'not a RIFF WAVE file; nothing written (to pack ' +
              'headerless 8-bit samples, name them .SOU)'};
    const result = packZibvox(zib, name, bytes, body);
    if (ZIB_WAVE_REFUSALS.includes(result.status)) {
      const reason = statusText(zib, result.status);
      const converted = await convertAndPack(zib, request, report, decodeWith(bytes, report));
      return convertedReply(zib, converted, {output, reason, notice: result.notice});
    }
    if (result.status !== ZIB_OK || !request.rate)
      return soundReply(zib, result, {how: 'zibvox', output, notice: result.notice});
    // A rate chosen: a sound at another rate is converted to it, as zib pack --rate does.
    const {info, samples} = packedSound(zib, result.packed);
    if (info.rate === request.rate)
      return soundReply(zib, result, {how: 'zibvox', output, notice: result.notice});
    const converted = await convertAndPack(zib, request, report, unsignedWith(samples, info.rate));
    return convertedReply(zib, converted, {output, notice: result.notice});
  }
  // A sound by its name, or by its content under a file's name.
  const bySignature = kind === 'file' && carriesSoundSignature(bytes);
  if (kind === 'audio' || bySignature) {
    const converted = await convertAndPack(zib, request, report, decodeWith(bytes, report));
    // A sound format's name or signature makes a broken sound, which fails; a name that other
    // assets share is packed as a file when the decoder does not take its content.
    if (!converted.notSound || soundFormatName(name) || bySignature)
      return convertedReply(zib, converted, {output});
    const reply = packFileReply(zib, bytes, parse, report, output);
    reply.note = 'not a sound that can be decoded; packed as a file';
    return reply;
  }
  if (kind === 'browser') return {action: 'decode-in-browser'};
  return packFileReply(zib, bytes, parse, report, output);
}

function packFileReply(zib, bytes, parse, report, output) {
  const result = packFile(zib, bytes, parse, report);
  if (result.status !== ZIB_OK)
    return {action: 'failed', verdict: statusText(zib, result.status)};
  return {action: 'packed', how: 'file', output, packed: result.packed,
          milliseconds: result.milliseconds, info: inspect(zib, result.packed)};
}

// A packed sound's reply: its header's words, the waveform at display resolution, the .WAV file
// of the 8-bit result, and whether its coded body came out larger than storing the samples
// (worth a warning, as zib gives one).
function soundReply(zib, result, fields) {
  if (result.status !== ZIB_OK)
    return {action: 'failed', verdict: statusText(zib, result.status)};
  const {info, samples, wave} = packedSound(zib, result.packed);
  const waveform = envelope(samples, asUnsigned);
  // As zib, only for a converted sound: the user chose no 8-bit sound, so its body is worth telling.
  const codedLarger = fields.how === 'converted' && info.body === 'coded' &&
    result.packed.length > WAVE_HEADER_SIZE + samples.length;
  return {action: 'packed', ...fields, original: fields.original || waveform, waveform,
          lossless: !fields.original, packed: result.packed, milliseconds: result.milliseconds,
          info, wave, codedLarger};
}

// Every result in one .zip, stored, as they are packed already (fflate, from zip.js).
async function zipOf(files) {
  if (!self.zibZipSync) importScripts('zip.js');
  const entries = {};
  for (const {path, blob} of files) entries[path] = [new Uint8Array(await blob.arrayBuffer()), {level: 0}];
  return {action: 'zipped', zip: self.zibZipSync(entries)};
}

async function answer(zib, request) {
  if (request.op === 'version') return {version: zib.UTF8ToString(zib._zib_version_string())};
  if (request.op === 'zip') return zipOf(request.files);
  const report = (fraction) => self.postMessage({id: request.id, fraction});
  if (request.op === 'channels') {
    const {planar, frames, channels, sourceRate} = request;
    const converted = await convertAndPack(zib, request, report,
                                           channelsWith(planar, frames, channels, sourceRate));
    return convertedReply(zib, converted, {output: packedName(request.name), browser: true});
  }
  const bytes = new Uint8Array(await request.file.arrayBuffer());
  // A packed file or sound, whatever its name, is checked rather than packed again; so is a
  // damaged one under a packed name, which ends in a capital Z (a .gz or .xz is packed).
  const head = inspect(zib, bytes);
  if (head.status === ZIB_OK || /Z$/.test(request.name)) return checkPacked(zib, bytes);
  return packOne(zib, request, bytes, report);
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
    const transfer = new Set([reply.packed, reply.unpacked, reply.wave, reply.waveform,
                              reply.original, reply.zip].filter(Boolean).map((array) => array.buffer));
    self.postMessage(reply, [...transfer]);
  });
};
