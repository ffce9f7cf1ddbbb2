// The page in headless Chromium, as a user meets it: files chosen through the page's file input
// (with the keyboard, too), packed and checked there, downloaded, and compared with what the
// native zibfile, zibvox and unzib make of the same files. Prints the page's packing speed
// beside the native zibfile's, and leaves a screenshot in the output folder.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const {spawnSync} = require('child_process');
const puppeteer = require('puppeteer-core');
const {unzipSync} = require('fflate');

const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].slice(2)] = process.argv[i + 1];
const out = path.resolve(options.out);
const fixtures = path.join(out, 'fixtures');
const native = path.join(out, 'native');
const downloads = path.join(out, 'downloads');
fs.rmSync(out, {recursive: true, force: true});
for (const folder of [fixtures, native, downloads]) fs.mkdirSync(folder, {recursive: true});

let passed = 0;
let failed = 0;
function check(what, ok, detail = '') {
  if (ok) passed += 1;
  else failed += 1;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${ok || !detail ? '' : `: ${detail}`}`);
}

// ---- Fixtures ----

// Text of a few MB: words drawn by a fixed linear congruential generator.
function makeText(bytes) {
  const words = ('module sound packed ring bell drum level tessivane sample header body stream ' +
                 'escape nibble flag byte pair repeat loader asset folder the a of and to in')
    .split(' ');
  let seed = 12345;
  const parts = [];
  let length = 0;
  while (length < bytes) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const word = words[(seed >>> 16) % words.length] + ((seed & 0xf) === 0 ? '.\n' : ' ');
    parts.push(word);
    length += word.length;
  }
  return Buffer.from(parts.join('').slice(0, bytes));
}

// A RIFF WAVE file of PCM samples (Int16 or Uint8 interleaved).
function waveBytes(samples, rate, channels, bits) {
  const data = Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(channels, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE((rate * channels * bits) / 8, 28);
  header.writeUInt16LE((channels * bits) / 8, 32);
  header.writeUInt16LE(bits, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

const SINE_HZ = 440;
const SINE_LEVEL = 0.5;
const CONVERTED_RATE = 11025;

function stereoSine() {
  const rate = 44100;
  const frames = rate; // one second
  const samples = new Int16Array(frames * 2);
  for (let i = 0; i < frames; i++) {
    const value = Math.round(32767 * SINE_LEVEL * Math.sin((2 * Math.PI * SINE_HZ * i) / rate));
    samples[2 * i] = value;
    samples[2 * i + 1] = value;
  }
  return waveBytes(samples, rate, 2, 16);
}

function chord8bit() {
  const rate = 22050;
  const samples = new Uint8Array(rate);
  for (let i = 0; i < rate; i++) {
    const t = i / rate;
    const value = 0.3 * Math.sin(2 * Math.PI * 262 * t) + 0.2 * Math.sin(2 * Math.PI * 330 * t);
    samples[i] = Math.round(128 + 127 * value * Math.exp(-2 * t));
  }
  return waveBytes(samples, rate, 1, 8);
}

function fixture(name, bytes) {
  const file = path.join(fixtures, name);
  fs.writeFileSync(file, bytes);
  return file;
}

function run(program, args, cwd = native) {
  const result = spawnSync(path.join(options.native, program), args, {cwd, encoding: 'latin1'});
  return {status: result.status, stdout: result.stdout, stderr: result.stderr};
}

// What the native programs write for an input: the bytes the page must give.
function nativePacked(file, how, option = '') {
  // Names relative to the input's folder: zibvox takes a name that begins with / for an option.
  const output = path.join(native, path.basename(file) + '.native');
  const args = [path.basename(file), path.relative(path.dirname(file), output)];
  if (option) args.unshift(option);
  const result = run(how, args, path.dirname(file));
  if (result.status !== 0) throw new Error(`${how} ${args.join(' ')}: ${result.stdout}${result.stderr}`);
  return fs.readFileSync(output);
}

const samples = options.samples;
const text = fixture('text.txt', makeText(3 * 1024 * 1024));
const binary = fixture('unzib.bin', fs.readFileSync(path.join(options.native, 'unzib')));
const packedInputs = [
  {file: text, how: 'zibfile', output: 'text.txZ'},
  {file: binary, how: 'zibfile', output: 'unzib.biZ'},
  {file: fixture('PROSE.TXT', fs.readFileSync(path.join(samples, 'PROSE.TXT'))), how: 'zibfile',
   output: 'PROSE.TXZ'},
  {file: fixture('chord.wav', chord8bit()), how: 'zibvox', output: 'chord.waZ'},
  ...['PLAIN.WAV', 'list.wav', 'DRUM.SND', 'HIGH.SFR', 'TONE.SOU', 'NOISE.SOU'].map((name) => ({
    file: fixture(name, fs.readFileSync(path.join(samples, name))), how: 'zibvox',
    output: name.slice(0, -1) + 'Z'})),
  // A .WAV whose samples end before its header says, which zibvox notes.
  {file: fixture('CUTSND.WAV', fs.readFileSync(path.join(samples, 'PLAIN.WAV')).subarray(0, 344)),
   how: 'zibvox', output: 'CUTSND.WAZ'},
];
// Sound bodies chosen on the page: stored as zibvox -n stores it, and the smaller of zibvox's
// and zibvox -n's packed sounds (of a .WAV with a LIST chunk, where -m keeps the larger).
const bodyInputs = [
  {file: fixture('LIST_S.WAV', fs.readFileSync(path.join(samples, 'list.wav'))), body: 'smaller',
   options: ['', '-n'], output: 'LIST_S.WAZ'},
  {file: fixture('DRUM_N.SND', fs.readFileSync(path.join(samples, 'DRUM.SND'))), body: 'stored',
   options: ['-n'], output: 'DRUM_N.SNZ'},
];
// Files packed the smallest ways chosen on the page: the text (through the streaming call, as it
// is large), the sample prose and a 4 KB block of noise stored four times, which repeats only
// farther back than zibfile reads.
const noiseBlock = Buffer.alloc(4096);
for (let i = 0, seed = 99; i < noiseBlock.length; i++) {
  seed = (seed * 1103515245 + 12345) >>> 0;
  noiseBlock[i] = seed >>> 24;
}
const smallestInputs = ['smallest', 'smallest_whole_ring'].flatMap((parse) => [
  {name: 'text.txt', bytes: fs.readFileSync(text)},
  {name: 'PROSE.TXT', bytes: fs.readFileSync(path.join(samples, 'PROSE.TXT'))},
  {name: 'blocks.bin', bytes: Buffer.concat([noiseBlock, noiseBlock, noiseBlock, noiseBlock])},
].map(({name, bytes}) => {
  const file = fixture(`${parse}-${name}`, bytes);
  return {file, parse, output: path.basename(file).slice(0, -1) + 'Z',
          zibfile: nativePacked(file, 'zibfile')};
}));
const droppedFile = fixture('dropped.txt', fs.readFileSync(path.join(samples, 'cab.txt')));
// Files that are no sounds under sounds' names: a sound format's name (a broken sound, which
// fails), a name of libsndfile's that other assets share (packed as a file), and a .WAV that is
// not RIFF WAVE.
const notSound = fixture('notes.flac', Buffer.from('not a sound at all\n'));
const notVoice = fixture('notes.voc', Buffer.from('not a sound at all\n'));
const notWave = fixture('BROKEN.WAV', Buffer.from('not a wave at all\n'));
const sine = fixture('sine-stereo-16bit.wav', stereoSine());
// The same sine in formats that only the browser decodes (a float .WAV, which zibvox refuses
// for its format tag, among them), made with sox.
const encoded = [
  {name: 'sine-24bit-48k.flac', args: ['-r', '48000', '-c', '2', '-b', '24']},
  {name: 'sine-44k.ogg', args: ['-r', '44100', '-c', '2', '-C', '6']},
  {name: 'sine-float-22k.wav', args: ['-r', '22050', '-c', '1', '-e', 'floating-point', '-b', '32']},
].map(({name, args}) => {
  const file = path.join(fixtures, name);
  const made = spawnSync('sox', ['-n', ...args, file, 'synth', '1', 'sine', String(SINE_HZ), 'vol',
                                 String(SINE_LEVEL)], {encoding: 'utf8'});
  if (made.status !== 0) throw new Error(`sox ${name}: ${made.error || made.stderr}`);
  return file;
});
// A name of a format that libsndfile does not read, which the browser decodes (by its content:
// a .WAV inside).
const browserDecoded = fixture('sine-in-browser.webm', stereoSine());
const LOW_RATE = 1000;
const lowSine = fixture('sine-at-1000.wav', stereoSine());
const stereo8 = fixture('STEREO.WAV', fs.readFileSync(path.join(samples, 'STEREO.WAV')));

// Packed files to check: good ones (LIST.WAZ of an odd count, whose .WAV ends in a pad byte), and
// damaged ones with unzib's verdict.
const goodPacked = ['PLAIN.WAZ', 'LIST.WAZ', 'cab.txZ'].map((name) =>
  fixture(name, fs.readFileSync(path.join(samples, name))));
const damagedPacked = ['CUT.TXZ', 'FLAGS.TXZ', 'AHEAD.TXZ', 'HALF.WAZ'].map((name) =>
  fixture(name, fs.readFileSync(path.join(samples, name))));
const cutText = fixture('CUTTEXT.TXZ', nativePacked(text, 'zibfile').subarray(0, 5000));
damagedPacked.push(cutText);

// The name of what a packed file unpacks to: unzib's .WAV for a sound, NAME.unpacked for a file.
function unpackedOf(name) {
  return /WAZ$/.test(name) ? name.replace(/\.[^.]*$/, '.WAV') : name + '.unpacked';
}

function unzibVerdict(file) {
  const result = run('unzib', ['-t', file]);
  const line = result.stderr.trim() || result.stdout.trim();
  return {status: result.status, words: line.slice(line.indexOf(': ', line.indexOf(': ') + 1) + 2)};
}

// ---- The worker's numbers and struct offsets against zib.h ----

// Every status, kind and body word the worker uses has zib.h's number; every struct offset and
// size it reads is the one emscripten compiles (the layout probe prints those), and the headers
// it makes room for are the sizes zib.h declares.
async function checkAbi() {
  const abi = await import(path.resolve(__dirname, '../src/zib_abi.js'));
  const header = fs.readFileSync(options.header, 'latin1');
  const numbers = Object.fromEntries([...header.matchAll(/\b(ZIB_[A-Z_]+) = (\d+)/g)]
    .map(([, name, value]) => [name, Number(value)]));
  for (const [name, value] of Object.entries(abi.ZIB))
    check(`the worker's ${name} is zib.h's`, numbers[name] === value, `${value}, zib.h ${numbers[name]}`);
  const probe = spawnSync(options.node, [options.probe], {encoding: 'utf8'});
  const compiled = JSON.parse(probe.stdout);
  for (const [struct, fields] of Object.entries(abi.LAYOUT)) {
    for (const [field, offset] of Object.entries(fields)) {
      const actual = compiled[struct] && compiled[struct][field];
      check(`the worker's ${struct} ${field} is ${offset}`, actual === offset, `compiled ${actual}`);
    }
  }
  const declared = (call) => Number(new RegExp(`${call}\\([^;]*header\\[(\\d+)\\]`).exec(header)[1]);
  check('the worker\'s .WAV header size is zib_wave_header\'s',
        abi.WAVE_HEADER_SIZE === declared('zib_wave_header'), String(abi.WAVE_HEADER_SIZE));
  check('the worker\'s packed file header size is zib_file_pack_stream\'s',
        abi.FILE_HEADER_SIZE === declared('zib_file_pack_stream'), String(abi.FILE_HEADER_SIZE));
}

// ---- Serving the folder on a loopback port ----

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
               '.wasm': 'application/wasm'};
const served = new Set();
function serve(site) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(site, name === '/' ? 'index.html' : name);
    if (!file.startsWith(site) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    served.add(path.relative(site, file));
    response.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'});
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---- Downloads ----

async function download(page, selector, name) {
  const file = path.join(downloads, name);
  fs.rmSync(file, {force: true});
  if (!(await page.$(selector))) {
    const shown = await page.$eval(selector.split(' ')[0], (node) => node.innerText).catch(() => '');
    throw new Error(`no ${selector}: the card says ${JSON.stringify(shown)}`);
  }
  await page.click(selector);
  for (let waited = 0; waited < 20000; waited += 50) {
    if (fs.existsSync(file) && !fs.existsSync(file + '.crdownload')) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      return fs.readFileSync(file);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`no download of ${name}`);
}

function card(name) {
  return `li.card[data-name="${name}"]`;
}

async function cardText(page, name) {
  return page.$eval(card(name), (node) => node.innerText);
}

// Pixels of a canvas that are neither its background nor on its middle line.
async function inkedPixels(page, selector) {
  return page.$$eval(selector, (canvases) => canvases.map((canvas) => {
    const {width, height} = canvas;
    const pixels = canvas.getContext('2d').getImageData(0, 0, width, height).data;
    const background = pixels.slice(0, 4).join();
    let inked = 0;
    for (let y = 0; y < height; y++) {
      if (Math.abs(y - height / 2) <= 2) continue;
      for (let x = 0; x < width; x++) {
        const at = (y * width + x) * 4;
        if (pixels.slice(at, at + 4).join() !== background) inked += 1;
      }
    }
    return inked;
  }));
}

// The frequency with the most power near `expected`, and the signal-to-noise ratio of the best
// sine at that frequency, over unsigned 8-bit samples (the ends left out).
function sineFit(bytes, rate, expected) {
  const start = Math.floor(bytes.length * 0.05);
  const end = Math.floor(bytes.length * 0.95);
  const fit = (frequency) => {
    let c = 0;
    let s = 0;
    for (let i = start; i < end; i++) {
      const w = (2 * Math.PI * frequency * i) / rate;
      c += (bytes[i] - 128) * Math.cos(w);
      s += (bytes[i] - 128) * Math.sin(w);
    }
    const n = end - start;
    return {a: (2 * c) / n, b: (2 * s) / n};
  };
  let best = expected;
  let bestPower = -1;
  for (let f = expected * 0.9; f <= expected * 1.1; f += 0.25) {
    const {a, b} = fit(f);
    if (a * a + b * b > bestPower) [best, bestPower] = [f, a * a + b * b];
  }
  const {a, b} = fit(best);
  let signal = 0;
  let noise = 0;
  for (let i = start; i < end; i++) {
    const w = (2 * Math.PI * best * i) / rate;
    const ideal = a * Math.cos(w) + b * Math.sin(w);
    signal += ideal * ideal;
    noise += (bytes[i] - 128 - ideal) ** 2;
  }
  return {frequency: best, level: Math.sqrt(a * a + b * b) / 128, snr: 10 * Math.log10(signal / noise)};
}

// ---- Converted sounds against zib pack ----

// Sounds in today's formats, made with sox, each converted on the page and by the native zib at
// the same rate (0: each sound's own).
const zibCases = [
  {name: 'stereo-44k.wav', args: ['-r', '44100', '-c', '2', '-b', '16'], rate: 0},
  {name: 'stereo-48k.wav', args: ['-r', '48000', '-c', '2', '-b', '16'], rate: 0},
  {name: 'stereo-44k-to-22k.wav', args: ['-r', '44100', '-c', '2', '-b', '16'], rate: 22050},
  {name: 'stereo-48k-to-11k.wav', args: ['-r', '48000', '-c', '2', '-b', '16'], rate: 11025},
  {name: 'chord-48k.flac', args: ['-r', '48000', '-c', '2', '-b', '24'], rate: 0},
  {name: 'chord-48k-to-22k.flac', args: ['-r', '48000', '-c', '2', '-b', '24'], rate: 22050},
  {name: 'chord-44k.ogg', args: ['-r', '44100', '-c', '2', '-C', '5'], rate: 0},
  {name: 'chord-44k-to-11k.ogg', args: ['-r', '44100', '-c', '2', '-C', '5'], rate: 11025},
  {name: 'chord-48k.opus', args: ['-r', '48000', '-c', '2', '-b', '16'], rate: 0},
  {name: 'chord-48k-to-22k.opus', args: ['-r', '48000', '-c', '2', '-b', '16'], rate: 22050},
  {name: 'chord-44k.mp3', args: ['-r', '44100', '-c', '2', '-b', '16'], rate: 0},
  {name: 'chord-44k-to-11k.mp3', args: ['-r', '44100', '-c', '2', '-b', '16'], rate: 11025},
  {name: 'chord-22k.aiff', args: ['-r', '22050', '-c', '1', '-b', '16'], rate: 0},
  {name: 'CHORD8.WAV', args: ['-r', '22050', '-c', '1', '-b', '8'], rate: 11025},
  {name: 'CHORD8B.WAV', args: ['-r', '11025', '-c', '1', '-b', '8'], rate: 16000},
].map((item) => {
  const file = path.join(fixtures, item.name);
  // Opus and MP3, which sox cannot write, are encoded from a .WAV that sox makes.
  const encodedHere = /\.(opus|mp3)$/.test(item.name);
  const made = encodedHere ? `${file}.wav` : file;
  // A chord with a sweep above it and a little noise: bright, as the loss in resampling shows.
  // -R: the same noise at every run.
  const synth = spawnSync('sox', ['-R', '-n', ...item.args, made, 'synth', '2', 'sine', '262', 'sine', '330',
                                  'sine', '300-9000', 'pinknoise', 'remix', '1-4', 'vol', '0.5'],
                          {encoding: 'utf8'});
  if (synth.status !== 0) throw new Error(`sox ${item.name}: ${synth.error || synth.stderr}`);
  if (encodedHere) {
    const encoded = spawnSync(options.encoder, [made, file], {encoding: 'utf8'});
    if (encoded.status !== 0) throw new Error(`encode_sound ${item.name}: ${encoded.stderr}`);
  }
  return {...item, file, source: made};
});

// A FLAC under a name that makes a file: a sound by its content.
const flacByContent = fixture('chord-flac.dat',
                              fs.readFileSync(zibCases.find((item) => /flac$/.test(item.name)).file));

// zib's words for a file it refuses: its line "zib: NAME: WORDS".
function zibRefusal(file) {
  const name = path.basename(file);
  const result = run('zib', ['pack', '-q', '-o', path.join(native, 'refused'), name],
                     path.dirname(file));
  const line = result.stderr.split('\n').find((text) => text.startsWith(`zib: ${name}: `)) || '';
  return {status: result.status, words: line.slice(`zib: ${name}: `.length)};
}

// The signal-to-noise ratio of unsigned 8-bit samples against floating-point reference samples
// of full scale -1 to 1.
function snrAgainst(samples, reference) {
  let signal = 0;
  let noise = 0;
  const count = Math.min(samples.length, reference.length);
  for (let i = 0; i < count; i++) {
    const ideal = reference[i] * 128;
    signal += ideal * ideal;
    noise += (samples[i] - 128 - ideal) ** 2;
  }
  return noise ? 10 * Math.log10(signal / noise) : Infinity;
}

function rawSamples(packed, name) {
  const file = path.join(native, name);
  fs.writeFileSync(file, packed);
  run('unzib', ['-r', file, file + '.raw']);
  return fs.readFileSync(file + '.raw');
}

// Each case packed on the page and by zib pack: the same bytes where the arithmetic is the same
// (no resampling), and where it is resampled in WebAssembly, the same length with at most one
// sample in 10,000 a step apart. Prints the table of cases.
async function sameAsZib(page, fileInput, allDone, total) {
  await page.select('#body-kind', 'coded');
  console.log('     source | rate | page against zib | SNR page, zib (dB, against the source ' +
              'resampled by sox at its best)');
  let grown = 0;
  for (const item of zibCases) {
    await page.select('#rate', item.rate ? 'other' : 'source');
    if (item.rate) {
      await page.$eval('#rate-other', (field) => (field.value = ''));
      await page.type('#rate-other', String(item.rate));
    }
    await fileInput.uploadFile(item.file);
    await allDone(++total);
    const packedName = item.name.slice(0, -1) + 'Z';
    const bytes = await download(page, `${card(item.name)} a.download[data-path="${packedName}"]`,
                                 packedName);
    const zibOut = path.join(native, 'zib-out');
    fs.rmSync(zibOut, {recursive: true, force: true});
    const args = ['pack', '-q', '-o', zibOut, ...(item.rate ? ['--rate', String(item.rate)] : []),
                  item.name];
    const packed = run('zib', args, fixtures);
    const expected = fs.readFileSync(path.join(zibOut, packedName));
    const pageSamples = rawSamples(bytes, `page-${packedName}`);
    const zibSamples = rawSamples(expected, `zib-${packedName}`);
    let differing = 0;
    let apart = 0;
    for (let i = 0; i < Math.min(pageSamples.length, zibSamples.length); i++) {
      if (pageSamples[i] === zibSamples[i]) continue;
      differing += 1;
      apart = Math.max(apart, Math.abs(pageSamples[i] - zibSamples[i]));
    }
    const sourceRate = Number(/-r (\d+)/.exec(item.args.join(' '))[1]);
    // Natively, mpg123 decodes MP3 with the machine's vector instructions, which WebAssembly
    // lacks: its arithmetic differs, as resampling's may.
    const resampled = (item.rate && item.rate !== sourceRate) || /\.mp3$/.test(item.name);
    const rate = item.rate || sourceRate;
    // The reference: the source (before Opus or MP3 coding) mixed to mono and resampled by sox
    // at its best, in floating point.
    const reference = path.join(native, `reference-${item.name}.raw`);
    spawnSync('sox', [item.source, '-t', 'raw', '-e', 'floating-point', '-b', '32', '-c', '1',
                      reference, 'remix', '-', 'rate', '-v', String(rate)]);
    const floats = fs.readFileSync(reference);
    const ideal = new Float32Array(floats.buffer, floats.byteOffset, floats.length >> 2);
    const figures = `${pageSamples.length} samples, ${differing} differ (at most ${apart} apart); ` +
      `SNR ${snrAgainst(pageSamples, ideal).toFixed(1)}, ${snrAgainst(zibSamples, ideal).toFixed(1)}`;
    console.log(`     ${item.name} | ${item.rate || 'own'} | ` +
                `${bytes.equals(expected) ? 'equal bytes' : `${differing} samples differ`} | ${figures}`);
    if (!resampled) {
      check(`${item.name} at ${rate} Hz packs to zib pack's bytes`,
            packed.status === 0 && bytes.equals(expected), figures);
    } else {
      check(`${item.name} at ${rate} Hz: zib pack's length, at most one sample in ` +
            '10,000 one step apart', packed.status === 0 &&
            pageSamples.length === zibSamples.length && apart <= 1 &&
            differing * 10000 <= pageSamples.length, figures);
    }
    const text = await cardText(page, item.name);
    const words = /converted sound, \d+ bytes in, \d+ bytes out, saved -?\d+%; against its 8-bit sound \(\d+ bytes\), saved -?\d+%/;
    const verbose = run('zib', ['pack', '-v', '-f', '-o', zibOut, ...args.slice(4)], fixtures);
    const zibWords = verbose.stderr.split('\n').find((line) => line.startsWith(`${item.name}: `)) || '';
    check(`${item.name}: the card's words are zib -v's`,
          words.test(text) && (!bytes.equals(expected) || text.includes(zibWords.slice(item.name.length + 2))),
          `${text} / ${zibWords}`);
    // A sound that came out larger than its source: the card warns of it as zib does.
    const zibWarns = verbose.stderr.includes('warning: the packed sound came out larger than its source');
    const pageWarns = /Warning: the packed sound came out larger than its source \(\d+ bytes against \d+\) at \d+ Hz; a lower rate makes it smaller/
      .test(text);
    check(`${item.name}: the card warns of a sound larger than its source when zib does`,
          zibWarns === pageWarns, `${text} / ${verbose.stderr}`);
    if (zibWarns) grown += 1;
  }
  check('some sounds came out larger than their source, and some did not',
        grown > 0 && grown < zibCases.length, `${grown} of ${zibCases.length}`);
  return total;
}

// ---- Long sounds and long use ----

// The bar moves while one long sound is decoded and resampled, not only when it is done; then
// "Clear the results" takes every card away and revokes the Blob URLs of its downloads and
// players, so that the browser can free what they held.
async function progressAndClearing(page, fileInput, allDone, total) {
  const long = path.join(fixtures, 'long-48k.wav');
  spawnSync('sox', ['-R', '-n', '-r', '48000', '-c', '2', '-b', '16', long, 'synth', '30', 'sine',
                    '262', 'pinknoise', 'remix', '1-2', 'vol', '0.5']);
  await page.select('#rate', '22050');
  const before = await page.$eval('#progress', (bar) => {
    window.barValues = [];
    new MutationObserver(() => window.barValues.push(bar.value))
      .observe(bar, {attributes: true, attributeFilter: ['value', 'max']});
    return bar.value;
  });
  await fileInput.uploadFile(long);
  await allDone(++total);
  const size = fs.statSync(long).size;
  const values = await page.evaluate(() => window.barValues);
  const within = values.filter((value) => value > before && value < before + size);
  check('the progress bar moves while a long sound is decoded and resampled', within.length >= 5,
        values.join(' '));
  const urls = await page.$$eval('li.card a.download', (links) => links.map((link) => link.href));
  const fetchable = (list) => page.evaluate((all) => Promise.all(all.map((url) =>
    fetch(url).then(() => true, () => false))), list);
  check('before clearing, the results download', (await fetchable(urls.slice(0, 3))).every(Boolean));
  check('"Clear the results" may be pressed once the work is done',
        await page.$eval('#clear', (button) => !button.disabled));
  await page.click('#clear');
  const left = await page.$$eval('li.card', (cards) => cards.length);
  const revoked = await fetchable(urls);
  check('clearing the results takes every card away and revokes every Blob URL',
        left === 0 && revoked.every((ok) => !ok) && await page.$eval('#zip', (button) => button.disabled),
        `${left} cards; ${revoked.filter(Boolean).length} of ${urls.length} URLs still fetch`);
  return 0;
}

// ---- The run ----

// Opened from a file, where the browser starts no worker, the page tells why at once and gives the
// command that serves its folder.
async function openedAsFile(browser, site) {
  const page = await browser.newPage();
  await page.setViewport({width: 1000, height: 900});
  await page.goto(`file://${site}/index.html`);
  const notice = await page.waitForSelector('#notice:not([hidden])', {timeout: 20000});
  const command = await page.$eval('#notice-command', (node) => node.textContent);
  const expected = `python3 -m http.server --directory '${site}/' 8000`;
  check('from file:// the page gives the command that serves its folder', command === expected,
        command);
  const footer = await page.$eval('#version', (node) => node.textContent);
  check('from file:// the footer says why libzib did not start',
        footer.startsWith('libzib could not be started here: this page was opened as a file'),
        footer);
  check('from file:// the notice is shown to the user', await notice.isIntersectingViewport());
  check('from file:// no files are taken',
        await page.$eval('#choose-files', (node) => node.disabled));
  await page.screenshot({path: path.join(out, 'page-from-file.png')});
  await page.close();
}

async function main() {
  await checkAbi();
  const site = path.resolve(options.site);
  const server = await serve(site);
  const browser = await puppeteer.launch({
    executablePath: options.chromium,
    headless: true,
    userDataDir: path.join(out, 'profile'),
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-extensions'],
  });
  try {
    await openedAsFile(browser, site);
    const page = await browser.newPage();
    await page.setViewport({width: 1000, height: 900});
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForSelector('body[data-ready="yes"]', {timeout: 20000});
    check('served, the page shows no notice', await page.$eval('#notice', (node) => node.hidden));
    check('the first screen loads neither the conversion module nor the .zip\'s code',
          [...served].sort().join(' ') === 'index.html page.js style.css worker.js zib.js zib.wasm',
          [...served].sort().join(' '));
    const version = /\d+\.\d+\.\d+/.exec(run('unzib', ['--version']).stdout)[0];
    const shown = await page.$eval('#version', (node) => node.textContent);
    check(`the page runs libzib ${version}, the native programs' version`,
          shown === `libzib ${version} in WebAssembly`, shown);

    // Until `count` files are shown, each packed, checked or refused, and the queue is empty.
    const allDone = (count) => page.waitForFunction((cards) =>
      document.querySelectorAll('li.card').length === cards &&
      document.querySelectorAll('li.card[data-state="waiting"]').length === 0 &&
      document.body.dataset.busy === 'no', {timeout: 120000}, count);

    // At each sound's own rate, zib's default: zibvox's sounds as zibvox packs them, files and
    // packed files, chosen through the file input at once.
    check('the page\'s rate is each sound\'s own by default, as zib\'s',
          await page.$eval('#rate', (select) => select.value) === 'source');
    const inputs = [...packedInputs.map((item) => item.file), notSound, notVoice, notWave,
                    flacByContent, ...goodPacked];
    const fileInput = await page.$('#files');
    await fileInput.uploadFile(...inputs);
    await allDone(inputs.length);
    // Converted sounds at 11025 Hz.
    await page.select('#rate', String(CONVERTED_RATE));
    const convertedInputs = [sine, ...encoded, stereo8, browserDecoded];
    await fileInput.uploadFile(...convertedInputs);
    await allDone(inputs.length + convertedInputs.length);
    // The damaged ones through the keyboard: Enter on the drop area opens the file chooser.
    await page.focus('#drop');
    // The browser catches the chooser only once it has taken puppeteer's request to, which the
    // key press sent right behind it can overtake: a moment's wait keeps them in order.
    const choosing = page.waitForFileChooser();
    await new Promise((resolve) => setTimeout(resolve, 250));
    await page.keyboard.press('Enter');
    const chooser = await choosing;
    await chooser.accept(damagedPacked);
    let total = inputs.length + convertedInputs.length + damagedPacked.length;
    await allDone(total);
    // A rate of one's own, below what the Web Audio API renders at: typed into the page.
    await page.select('#rate', 'other');
    await page.$eval('#rate-other', (field) => (field.value = ''));
    await page.type('#rate-other', String(LOW_RATE));
    await fileInput.uploadFile(lowSine);
    await allDone(++total);
    // A file dropped onto the drop area (a drop made in the page: puppeteer cannot drag files).
    await page.evaluate((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'dropped.txt'));
      document.getElementById('drop').dispatchEvent(new DragEvent('drop', {dataTransfer: transfer,
                                                                          bubbles: true}));
    }, [...fs.readFileSync(droppedFile)]);
    await allDone(++total);
    const dropped = await download(page, `${card('dropped.txt')} a.download`, 'dropped.txZ');
    check('a dropped file packs to zibfile\'s bytes',
          dropped.equals(nativePacked(droppedFile, 'zibfile')));
    // Then one sound for each other body, at its own rate.
    await page.select('#rate', 'source');
    for (const item of bodyInputs) {
      await page.select('#body-kind', item.body);
      await fileInput.uploadFile(item.file);
      await allDone(++total);
    }
    // Then files packed the smallest ways, and the choice back to zibfile's.
    for (const parse of ['smallest', 'smallest_whole_ring']) {
      await page.select('#file-parse', parse);
      const files = smallestInputs.filter((item) => item.parse === parse).map((item) => item.file);
      await fileInput.uploadFile(...files);
      total += files.length;
      await allDone(total);
    }
    await page.select('#file-parse', 'zibfile');
    check('the progress bar is full', await page.$eval('#progress', (bar) => bar.value === bar.max));

    // Packed bytes: the native programs'.
    for (const item of packedInputs) {
      const name = path.basename(item.file);
      const bytes = await download(page, `${card(name)} a.download[data-path="${item.output}"]`,
                                   item.output);
      const expected = nativePacked(item.file, item.how);
      check(`${name} packs to ${item.how}'s bytes (${expected.length})`, bytes.equals(expected),
            `${bytes.length} bytes, not ${expected.length}`);
    }

    for (const item of bodyInputs) {
      const name = path.basename(item.file);
      const bytes = await download(page, `${card(name)} a.download[data-path="${item.output}"]`,
                                   item.output);
      const natives = item.options.map((option) => nativePacked(item.file, 'zibvox', option));
      const expected = natives.reduce((smallest, next) =>
        next.length < smallest.length ? next : smallest);
      check(`${name}, body "${item.body}", packs to the smallest of zibvox ${item.options}`,
            bytes.equals(expected), `${bytes.length} bytes, not ${expected.length}`);
    }
    // The smallest ways: unzib unpacks them to the files' bytes; never larger than zibfile's.
    const smallestSizes = {};
    for (const item of smallestInputs) {
      const name = path.basename(item.file);
      const bytes = await download(page, `${card(name)} a.download`, item.output);
      const packed = path.join(native, item.output);
      fs.writeFileSync(packed, bytes);
      const unpacked = run('unzib', [packed, packed + '.unpacked']);
      check(`${name} packed "${item.parse}" unpacks with unzib to its bytes, ${bytes.length} ` +
            `bytes against zibfile's ${item.zibfile.length}`,
            unpacked.status === 0 && fs.readFileSync(packed + '.unpacked').equals(fs.readFileSync(item.file)) &&
            bytes.length <= item.zibfile.length, unpacked.stdout + unpacked.stderr);
      smallestSizes[name] = bytes.length;
    }
    check('the smallest way packs the text smaller than zibfile',
          smallestSizes['smallest-text.txt'] < smallestInputs[0].zibfile.length);
    check('the whole ring packs a 4 KB block stored four times to a third of the smallest way',
          smallestSizes['smallest_whole_ring-blocks.bin'] * 3 < smallestSizes['smallest-blocks.bin'],
          `${smallestSizes['smallest_whole_ring-blocks.bin']} and ${smallestSizes['smallest-blocks.bin']}`);

    // Sounds by name or content that do not decode: as zib takes each.
    for (const file of [notSound, notWave]) {
      const name = path.basename(file);
      const refusal = zibRefusal(file);
      const shown = await page.$eval(`${card(name)} .verdict`, (node) => node.textContent);
      check(`${name}, no sound, is refused in zib's words ("${refusal.words}")`,
            refusal.status !== 0 && refusal.words && shown === `Refused: ${refusal.words}.`, shown);
    }
    const notVoiceText = await cardText(page, 'notes.voc');
    const notVoiceBytes = await download(page, `${card('notes.voc')} a.download`, 'notes.voZ');
    check('a file under a name of libsndfile\'s that does not decode is packed as a file, as zib ' +
          'packs it', /Not a sound that can be decoded; packed as a file\./.test(notVoiceText) &&
          notVoiceBytes.equals(nativePacked(notVoice, 'zibfile')), notVoiceText);
    const byContent = await download(page, `${card('chord-flac.dat')} a.download`, 'chord-flac.daZ');
    const zibByContent = path.join(native, 'by-content');
    run('zib', ['pack', '-q', '-o', zibByContent, 'chord-flac.dat'], fixtures);
    check('a FLAC under a file\'s name is converted by its content to zib pack\'s bytes',
          byContent.equals(fs.readFileSync(path.join(zibByContent, 'chord-flac.daZ'))));

    // The 16-bit stereo sine: 8-bit mono at the chosen rate, a sine of its frequency.
    const sineName = path.basename(sine);
    const sinePacked = await download(page, `${card(sineName)} a.download`, 'sine-stereo-16bit.waZ');
    const sineFile = path.join(native, 'sine.waz');
    fs.writeFileSync(sineFile, sinePacked);
    const tested = run('unzib', ['-t', sineFile]);
    const told = /packed sound, (\d+) Hz, (\d+) samples/.exec(tested.stdout) || [];
    check('the converted sine checks out with unzib', tested.status === 0, tested.stdout + tested.stderr);
    check(`the converted sine is at ${CONVERTED_RATE} Hz`, Number(told[1]) === CONVERTED_RATE, told[0]);
    check('the converted sine lasts one second',
          Math.abs(Number(told[2]) - CONVERTED_RATE) <= CONVERTED_RATE / 100, told[0]);
    run('unzib', ['-r', sineFile, path.join(native, 'sine.raw')]);
    const fitted = sineFit(fs.readFileSync(path.join(native, 'sine.raw')), CONVERTED_RATE, SINE_HZ);
    console.log(`     sine: ${fitted.frequency} Hz, level ${fitted.level.toFixed(3)}, ` +
                `${fitted.snr.toFixed(1)} dB signal to noise`);
    check(`the converted sine is at ${SINE_HZ} Hz`, Math.abs(fitted.frequency - SINE_HZ) <= 1,
          `${fitted.frequency} Hz`);
    check('the converted sine keeps its level', Math.abs(fitted.level - SINE_LEVEL) < 0.03,
          fitted.level.toFixed(3));
    check('the converted sine is clean (30 dB or more)', fitted.snr >= 30, `${fitted.snr.toFixed(1)} dB`);
    const lowPacked = await download(page, `${card('sine-at-1000.wav')} a.download`, 'sine-at-1000.waZ');
    const lowFile = path.join(native, 'low.waz');
    fs.writeFileSync(lowFile, lowPacked);
    const lowTold = /packed sound, (\d+) Hz, (\d+) samples/.exec(run('unzib', ['-t', lowFile]).stdout) || [];
    check(`a sine converted at ${LOW_RATE} Hz is at that rate, one second long`,
          Number(lowTold[1]) === LOW_RATE && Math.abs(Number(lowTold[2]) - LOW_RATE) <= LOW_RATE / 100,
          lowTold[0]);
    run('unzib', ['-r', lowFile, path.join(native, 'low.raw')]);
    const lowFit = sineFit(fs.readFileSync(path.join(native, 'low.raw')), LOW_RATE, SINE_HZ);
    check(`a sine converted at ${LOW_RATE} Hz is still at ${SINE_HZ} Hz`,
          Math.abs(lowFit.frequency - SINE_HZ) <= 1, `${lowFit.frequency} Hz`);
    for (const file of encoded) {
      const name = path.basename(file);
      const packedName = name.slice(0, -1) + 'Z';
      const packedFile = path.join(native, packedName);
      fs.writeFileSync(packedFile, await download(page, `${card(name)} a.download`, packedName));
      const head = /packed sound, (\d+) Hz/.exec(run('unzib', ['-t', packedFile]).stdout) || [];
      run('unzib', ['-r', packedFile, packedFile + '.raw']);
      const fit = sineFit(fs.readFileSync(packedFile + '.raw'), CONVERTED_RATE, SINE_HZ);
      check(`${name} converts to a ${SINE_HZ} Hz sine at ${CONVERTED_RATE} Hz`,
            Number(head[1]) === CONVERTED_RATE && Math.abs(fit.frequency - SINE_HZ) <= 1 &&
            Math.abs(fit.level - SINE_LEVEL) < 0.05 && fit.snr >= 30,
            `${head[0]}; ${fit.frequency} Hz, level ${fit.level.toFixed(3)}, ${fit.snr.toFixed(1)} dB`);
    }
    // What only the browser decodes: converted from there on as zib converts, and said so.
    const browserText = await cardText(page, 'sine-in-browser.webm');
    const browserPacked = rawSamples(await download(page, `${card('sine-in-browser.webm')} a.download`,
                                                    'sine-in-browser.webZ'), 'browser.webZ');
    const browserFit = sineFit(browserPacked, CONVERTED_RATE, SINE_HZ);
    check('a sound that libsndfile cannot read is decoded by the browser, converted, and its card ' +
          'says the result may differ from zib\'s',
          /Decoded by this browser, as libsndfile cannot read it: the result may differ/.test(browserText) &&
          Math.abs(browserFit.frequency - SINE_HZ) <= 1 && browserFit.snr >= 30,
          `${browserText}; ${browserFit.frequency} Hz, ${browserFit.snr.toFixed(1)} dB`);

    // zib's notices and warnings, on the cards where zib gives them.
    const cutSoundText = await cardText(page, 'CUTSND.WAV');
    check('zibvox\'s notice of a sound that ends early is on its card, as zib prints it',
          cutSoundText.includes('Sound data ends after 300 of 400 samples.'), cutSoundText);
    const noiseText = await cardText(page, 'NOISE.SOU');
    check('a zibvox sound whose coded body is larger gets no warning, as with zib',
          /saved -\d+%/.test(noiseText) && !/Warning/.test(noiseText), noiseText);
    const stereoText = await cardText(page, 'STEREO.WAV');
    check('a converted sound whose coded body came out larger gets zib\'s warning',
          /Warning: the coded body came out larger than storing the samples \(\d+ bytes against \d+\); "the smaller" for sound bodies keeps the smaller\./
            .test(stereoText), stereoText);
    check('an 8-bit stereo .WAV that zibvox refuses is converted',
          /converted from 2 channels/.test(stereoText) && /11025 Hz/.test(stereoText), stereoText);

    // Good packed files: checked, and unpacked to unzib's bytes.
    for (const file of goodPacked) {
      const name = path.basename(file);
      const unpackedName = unpackedOf(name);
      const text = await cardText(page, name);
      check(`${name} is checked ok`, /Checked: ok/.test(text), text);
      const bytes = await download(page, `${card(name)} a.download`, unpackedName);
      const expected = path.join(native, name + '.unpacked');
      run('unzib', [file, expected]);
      check(`${name} unpacks to unzib's bytes`, bytes.equals(fs.readFileSync(expected)));
    }
    const plainText = await cardText(page, 'PLAIN.WAZ');
    check('a packed sound is shown as zib info tells it',
          /packed sound, 22050 Hz, 400 samples .*coded; 258 bytes packed/.test(plainText), plainText);

    // Damaged packed files: the reader's verdict, in unzib's words.
    for (const file of damagedPacked) {
      const name = path.basename(file);
      const verdict = unzibVerdict(file);
      const shown = await page.$eval(`${card(name)} .verdict`, (node) => node.textContent);
      check(`${name}: the verdict is unzib's ("${verdict.words}")`,
            verdict.status === 1 && shown === `Damaged: ${verdict.words}.`, shown);
    }

    // Waveforms: both canvases of every sound drawn.
    for (const name of ['chord.wav', sineName, 'PLAIN.WAZ']) {
      const inked = await inkedPixels(page, `${card(name)} canvas`);
      check(`${name}: both waveforms are drawn`, inked.length === 2 && inked.every((n) => n > 200),
            inked.join(', '));
    }
    const players = await page.$$eval(`${card(sineName)} button.play`, (buttons) =>
      buttons.map((button) => button.textContent));
    check('a sound has players for the original and the 8-bit result',
          players.join('|') === 'Play the original|Play the 8-bit result', players.join('|'));

    // All results as one .zip, with the same bytes.
    const zip = unzipSync(await download(page, '#zip', 'zib-results.zip'));
    const zipped = Object.keys(zip);
    const results = [...packedInputs, ...bodyInputs, ...smallestInputs].map((item) => item.output)
      .concat(['sine-stereo-16bit.waZ', 'STEREO.WAZ', 'sine-at-1000.waZ', 'dropped.txZ',
               'notes.voZ', 'chord-flac.daZ', 'sine-in-browser.webZ'],
              encoded.map((file) => path.basename(file).slice(0, -1) + 'Z'),
              goodPacked.map((file) => unpackedOf(path.basename(file))));
    check('the .zip holds every result', zipped.sort().join(' ') === results.sort().join(' '),
          zipped.join(' '));
    // Every result downloaded above was compared with the native programs' bytes.
    const differing = zipped.filter((name) => fs.existsSync(path.join(downloads, name)) &&
      !Buffer.from(zip[name]).equals(fs.readFileSync(path.join(downloads, name))));
    check('the .zip holds the bytes of each download', differing.length === 0, differing.join(' '));

    check('the page reports no errors', errors.length === 0, errors.join('; '));
    const loaded = [...served].sort();
    check('the page loads only its own folder, the conversion and the .zip when first needed',
          loaded.join(' ') === 'convert.js convert.wasm index.html page.js style.css worker.js ' +
          'zib.js zib.wasm zip.js', loaded.join(' '));

    total = await sameAsZib(page, fileInput, allDone, total);

    // Speed: the library call in the page (the first call of all, and again once the browser
    // has compiled the module fully), beside the native zibfile's whole run on the same text.
    // The progress bar moves on while one large file is packed, not only between files.
    const before = await page.$eval('#progress', (bar) => {
      window.barValues = [];
      new MutationObserver(() => window.barValues.push(bar.value))
        .observe(bar, {attributes: true, attributeFilter: ['value', 'max']});
      return bar.value;
    });
    await fileInput.uploadFile(fixture('text-again.txt', fs.readFileSync(text)));
    await allDone(++total);
    const values = await page.evaluate(() => window.barValues);
    const size = fs.statSync(text).size;
    check('the progress bar moves within a large file',
          values.some((value) => value > before && value < before + size), values.join(' '));
    const megabytes = fs.statSync(text).size / 1e6;
    const pageSpeed = async (name) => megabytes /
      (Number(await page.$eval(card(name), (node) => node.dataset.milliseconds)) / 1000);
    const started = process.hrtime.bigint();
    run('zibfile', [text, path.join(native, 'speed.txZ')]);
    const nativeSeconds = Number(process.hrtime.bigint() - started) / 1e9;
    console.log(`     speed: ${megabytes.toFixed(1)} MB of text packed in the page at ` +
                `${(await pageSpeed('text.txt')).toFixed(1)} MB/s (first), ` +
                `${(await pageSpeed('text-again.txt')).toFixed(1)} MB/s (again); by the native ` +
                `zibfile at ${(megabytes / nativeSeconds).toFixed(1)} MB/s (whole run)`);

    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({path: path.join(out, 'page.png'), fullPage: true});
    console.log(`     screenshot: ${path.join(out, 'page.png')}`);

    // At 200% zoom (half the width in CSS pixels, twice the pixels to each) nothing runs off the
    // side of the page.
    await page.setViewport({width: 500, height: 900, deviceScaleFactor: 2});
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    check('at 200% zoom the page fits its width', overflow <= 0, `${overflow} CSS pixels too wide`);
    const zoomedInk = await inkedPixels(page, `${card('chord.wav')} canvas`);
    check('at 200% zoom the waveforms are drawn again', zoomedInk.every((n) => n > 200),
          zoomedInk.join(', '));
    await page.screenshot({path: path.join(out, 'page-200-percent.png')});
    await page.setViewport({width: 1000, height: 900});

    total = await progressAndClearing(page, fileInput, allDone, total);
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
