// The page: files and folders taken in and sent to the worker (libzib in WebAssembly, and zib's
// sound conversion when a sound needs it), results shown with their waveforms, players and
// downloads, one by one or all as one .zip (made by the worker). Only sounds that libsndfile
// cannot read are decoded here, by the browser.
import {fileKind, unpackedName} from './names.js';
import {drawWaveform} from './waveform.js';

const $ = (id) => document.getElementById(id);
const waiting = new Map();
let nextId = 1;

// The one command that serves the page's own folder, for a page opened from a file.
function serveCommand() {
  const folder = decodeURIComponent(location.pathname.replace(/[^/]*$/, ''));
  return `python3 -m http.server --directory '${folder.replace(/'/g, "'\\''")}' 8000`;
}

// The page cannot start: it says why in the footer and in a notice above the files, and takes
// no files.
function cannotStart(why, command) {
  $('version').textContent = `libzib could not be started here: ${why}`;
  $('notice-why').textContent = why;
  $('notice-command').textContent = command || '';
  $('notice-serve').hidden = !command;
  $('notice').hidden = false;
  for (const id of ['choose-files', 'choose-folder']) $(id).disabled = true;
  $('drop').setAttribute('aria-disabled', 'true');
}

// Browsers start no worker for a page opened from a file:// address (Chromium refuses it at
// once), and the page would wait for libzib forever.
function startWorker() {
  if (location.protocol === 'file:') {
    cannotStart('this page was opened as a file, and browsers start no worker (where libzib ' +
                'runs) from a file:// address. Serve its folder and open it over http.',
                serveCommand());
    return null;
  }
  try {
    const started = new Worker('worker.js');
    started.onerror = (event) => cannotStart(event.message || 'its worker did not start.');
    return started;
  } catch (error) {
    cannotStart(String(error.message || error));
    return null;
  }
}
const worker = startWorker();

// The worker's answers, and on the way its word of how far into a large file it has got.
worker.onmessage = (event) => {
  const asked = waiting.get(event.data.id);
  if ('fraction' in event.data) return asked.onProgress(event.data.fraction);
  waiting.delete(event.data.id);
  asked.resolve(event.data);
};

function ask(request, onProgress = () => {}, transfer = []) {
  const id = nextId++;
  return new Promise((resolve) => {
    waiting.set(id, {resolve, onProgress});
    worker.postMessage({...request, id}, transfer);
  });
}

// ---- Settings ----

// The rate chosen for converted sounds: 0 for each source's own rate (zib's default), or
// null when the one typed in is no rate.
function chosenRate() {
  const choice = $('rate').value;
  if (choice === 'source') return 0;
  const rate = Number(choice === 'other' ? $('rate-other').value : choice);
  return Number.isInteger(rate) && rate >= 1 && rate <= 65535 ? rate : null;
}

$('rate').addEventListener('change', () => {
  const other = $('rate').value === 'other';
  $('rate-other').hidden = !other;
  if (other) $('rate-other').focus();
});

// ---- Taking files in ----

// Every file below a dropped folder, with its path inside it.
async function entryFiles(entry, folder) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    return [{file, path: folder + file.name}];
  }
  const reader = entry.createReader();
  const found = [];
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (!batch.length) break;
    for (const child of batch) found.push(...(await entryFiles(child, folder + entry.name + '/')));
  }
  return found;
}

async function droppedFiles(dataTransfer) {
  const entries = [...dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
  if (entries.every(Boolean)) {
    const lists = await Promise.all(entries.map((entry) => entryFiles(entry, '')));
    return lists.flat();
  }
  return [...dataTransfer.files].map((file) => ({file, path: file.name}));
}

function chosenFiles(input) {
  return [...input.files].map((file) => ({file, path: file.webkitRelativePath || file.name}));
}

const drop = $('drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', async (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  enqueue(await droppedFiles(event.dataTransfer));
});
drop.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    $('files').click();
  }
});
drop.addEventListener('click', (event) => {
  if (event.target === drop) $('files').click();
});
$('choose-files').addEventListener('click', () => $('files').click());
$('choose-folder').addEventListener('click', () => $('folder').click());
for (const id of ['files', 'folder']) {
  $(id).addEventListener('change', () => {
    enqueue(chosenFiles($(id)));
    $(id).value = '';
  });
}

// ---- The queue and its progress ----

const progress = {files: 0, filesDone: 0, bytes: 0, bytesDone: 0};
let queue = Promise.resolve();

// `within`: the bytes done of the file in hand.
function showProgress(within = 0) {
  const bar = $('progress');
  bar.max = Math.max(1, progress.bytes);
  bar.value = progress.bytesDone + within;
  const mb = (bytes) => (bytes / 1e6).toFixed(bytes < 1e6 ? 3 : 1);
  $('status').textContent = progress.filesDone === progress.files
    ? `Done: ${progress.files} file${progress.files === 1 ? '' : 's'}, ${mb(progress.bytes)} MB.`
    : `Working: ${progress.filesDone} of ${progress.files} files, ` +
      `${mb(progress.bytesDone + within)} of ${mb(progress.bytes)} MB.`;
  document.body.dataset.busy = progress.filesDone === progress.files ? 'no' : 'yes';
  $('clear').disabled = document.body.dataset.busy === 'yes' || !$('results').children.length;
}

// Files inside a folder whose name, or a folder's on the way, begins with a dot are hidden ones,
// left out as zib pack -r leaves them out; a hidden file chosen by itself is kept.
function hidden(path) {
  return path.includes('/') && path.split('/').some((part) => part.startsWith('.'));
}

function enqueue(chosen) {
  if (!worker) return;
  const items = chosen.filter((item) => !hidden(item.path));
  if (!items.length) return;
  for (const item of items) {
    progress.files += 1;
    progress.bytes += item.file.size;
    const card = newCard(item.path);
    queue = queue.then(() => handle(item, card)).then(() => {
      progress.filesDone += 1;
      progress.bytesDone += item.file.size;
      showProgress();
    });
  }
  showProgress();
}

// ---- One file ----

const outputs = new Map(); // path in the .zip: a Blob of its bytes, which the download shares

function addOutput(path, blob) {
  outputs.set(path, blob);
  $('zip').disabled = false;
}

async function handle({file, path}, card) {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const folder = path.slice(0, path.length - name.length);
  const body = $('body-kind').value;
  const parse = $('file-parse').value;
  const rate = chosenRate();
  try {
    if (rate === null) throw new Error('the rate must be a whole number from 1 to 65535');
    const onProgress = (fraction) => showProgress(fraction * file.size);
    // The worker reads the file itself: its bytes are not copied over from this thread.
    let reply = await ask({op: 'auto', file, name, body, parse, rate}, onProgress);
    if (reply.action === 'decode-in-browser')
      reply = await decodeInBrowser(file, name, body, rate, card, onProgress);
    show(card, reply, {file, name, folder});
  } catch (error) {
    show(card, {action: 'failed', verdict: String(error.message || error)}, {file, name, folder});
  }
}

// Browsers decode at the rate of an audio context: a sound that only the browser decodes comes
// at this rate, and zib's resampling takes it from there.
const BROWSER_DECODING_RATE = 48000;

// A sound that libsndfile cannot read: decoded by the browser, then mixed, resampled, dithered
// and packed by the worker as zib does from decoded samples on. The channels go over whole, not
// copied.
async function decodeInBrowser(file, name, body, rate, card, onProgress) {
  card.querySelector('.summary').textContent = 'Decoding…';
  const context = new OfflineAudioContext(1, 1, BROWSER_DECODING_RATE);
  let decoded;
  try {
    decoded = await context.decodeAudioData(await file.arrayBuffer());
  } catch {
    return {action: 'failed', verdict: 'this browser cannot decode it as a sound'};
  }
  const frames = decoded.length;
  const channels = decoded.numberOfChannels;
  const planar = new Float32Array(frames * channels);
  for (let c = 0; c < channels; c++) planar.set(decoded.getChannelData(c), c * frames);
  const request = {op: 'channels', planar, frames, channels, sourceRate: decoded.sampleRate, rate,
                   body, name};
  return ask(request, onProgress, [planar.buffer]);
}

// ---- Showing results ----

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === 'text') node.textContent = value;
    else node.setAttribute(key, value);
  }
  node.append(...children);
  return node;
}

function newCard(path) {
  const card = element('li', {class: 'card', 'data-name': path, 'data-state': 'waiting'},
                       element('h3', {text: path}),
                       element('p', {class: 'summary', text: 'Waiting…'}));
  $('results').append(card);
  return card;
}

// "saved" as zibvox and zib figure it: 100 less the output as a whole percentage of the input,
// rounded down.
function savedPercent(before, after) {
  return before > 0 ? 100 - Math.floor((after * 100) / before) : 0;
}

// Every Blob URL a card made, revoked when its results are cleared.
const cardUrls = new Map(); // card: [url]

function blobUrl(card, blob) {
  const url = URL.createObjectURL(blob);
  if (!card) return url;
  if (!cardUrls.has(card)) cardUrls.set(card, []);
  cardUrls.get(card).push(url);
  return url;
}

function downloadLink(card, blob, name, label) {
  const url = blobUrl(card, blob);
  return element('a', {href: url, download: name.slice(name.lastIndexOf('/') + 1),
                       class: 'download', 'data-path': name}, label);
}

function seconds(count, rate) {
  return rate ? `${(count / rate).toFixed(count / rate < 10 ? 2 : 1)} s` : '';
}

// What `zib info` says of a packed file or sound.
function infoText(info) {
  const saved = `saved ${savedPercent(info.unpackedSize, info.packedSize)}%`;
  if (info.kind === 'sound')
    return `packed sound, ${info.rate} Hz, ${info.unpackedSize} samples ` +
      `(${seconds(info.unpackedSize, info.rate)}), ${info.body}; ${info.packedSize} bytes packed, ` +
      `${saved}`;
  return `packed file, ${info.unpackedSize} bytes unpacked, ${info.packedSize} bytes packed, ` +
    `${saved}`;
}

function show(card, reply, {file, name, folder}) {
  const summary = card.querySelector('.summary');
  const actions = element('p', {class: 'actions'});
  card.dataset.state = reply.action === 'failed' ? 'failed' : 'done';
  if (reply.action === 'failed') {
    summary.textContent = 'Not packed.';
    card.append(element('p', {class: 'verdict bad', text: `Refused: ${reply.verdict}.`}));
    return;
  }
  if (reply.action === 'checked') {
    showChecked(card, summary, actions, reply, name, folder);
  } else {
    showPacked(card, summary, actions, reply, file, name, folder);
  }
  card.append(actions);
}

function showChecked(card, summary, actions, reply, name, folder) {
  card.dataset.kind = 'checked';
  const ok = reply.status === 0;
  summary.textContent = reply.info.status === 0 ? infoText(reply.info) : 'not a packed file';
  card.append(element('p', {class: `verdict ${ok ? 'good' : 'bad'}`,
                            text: ok ? 'Checked: ok.' : `Damaged: ${reply.verdict}.`}));
  if (!ok) return;
  const sound = reply.info.kind === 'sound';
  const out = folder + unpackedName(name, reply.info.kind);
  const blob = sound ? waveBlob(reply.wave) : new Blob([reply.unpacked]);
  addOutput(out, blob);
  actions.append(downloadLink(card, blob, out, `Download ${unpackedName(name, reply.info.kind)}`));
  if (sound) showSound(card, actions, reply.waveform, reply.waveform, true, blob, null);
}

// zib -v's words for what was packed: "converted sound, 88244 bytes in, 9126 bytes out, saved
// 89%; against its 8-bit sound (11025 bytes), saved 17%".
function packedWords(reply, size) {
  const kind = {file: 'file', zibvox: 'sound', converted: 'converted sound'}[reply.how];
  let words = `${kind}, ${size} bytes in, ${reply.packed.length} bytes out, saved ` +
    `${savedPercent(size, reply.packed.length)}%`;
  if (reply.how === 'converted')
    words += `; against its 8-bit sound (${reply.info.unpackedSize} bytes), saved ` +
      `${savedPercent(reply.info.unpackedSize, reply.packed.length)}%`;
  return words;
}

function showPacked(card, summary, actions, reply, file, name, folder) {
  card.dataset.kind = reply.how;
  const {info} = reply;
  const mbPerSecond = reply.milliseconds > 0 ? file.size / 1e3 / reply.milliseconds : 0;
  card.dataset.milliseconds = reply.milliseconds.toFixed(3);
  // A speed is worth showing only for a file that takes a while.
  const speed = reply.milliseconds >= 10
    ? ` (${reply.milliseconds.toFixed(0)} ms, ${mbPerSecond.toFixed(1)} MB/s)` : '';
  summary.textContent = `${packedWords(reply, file.size)}.${speed}`;
  const lines = [];
  if (reply.notice) lines.push(['note', reply.notice]);
  if (reply.note) lines.push(['note', `${reply.note[0].toUpperCase()}${reply.note.slice(1)}.`]);
  if (info.kind === 'sound') {
    let detail = `8-bit mono, ${info.rate} Hz, ${info.unpackedSize} samples ` +
      `(${seconds(info.unpackedSize, info.rate)}), ${info.body}`;
    if (reply.how === 'converted') {
      const source = reply.browser ? '' : ` at ${Math.round(reply.sourceRate)} Hz`;
      detail += `; converted from ${reply.channels} channel${reply.channels === 1 ? '' : 's'}` +
        `${source}${reply.reason ? ` (zibvox refuses it: ${reply.reason})` : ''}`;
    }
    lines.push(['detail', `${detail}.`]);
  }
  if (reply.browser)
    lines.push(['note', 'Decoded by this browser, as libsndfile cannot read it: the result ' +
                'may differ from what zib makes of it (zib packs it as a file).']);
  if (reply.codedLarger)
    lines.push(['warning', `Warning: the coded body came out larger than storing the samples ` +
                `(${reply.packed.length} bytes against ${info.unpackedSize + 44}); "the smaller" ` +
                'for sound bodies keeps the smaller.']);
  // As zib warns: a compressed source (Ogg, MP3, FLAC) at its own rate takes more as 4-bit
  // differences, and only a lower rate makes it smaller.
  if (reply.how === 'converted' && reply.packed.length > file.size && info.rate > 1)
    lines.push(['warning', `Warning: the packed sound came out larger than its source ` +
                `(${reply.packed.length} bytes against ${file.size}) at ${info.rate} Hz; a lower ` +
                `rate makes it smaller (a "Rate of sounds" of ${Math.floor(info.rate / 2)} Hz ` +
                'halves it).']);
  for (const [kind, text] of lines) card.append(element('p', {class: kind, text}));
  const out = folder + reply.output;
  const packed = new Blob([reply.packed]);
  addOutput(out, packed);
  actions.append(downloadLink(card, packed, out, `Download ${reply.output}`));
  if (reply.wave) {
    const wave = waveBlob(reply.wave);
    actions.append(' ', downloadLink(card, wave, folder + unpackedName(reply.output, 'sound'),
                                     'Download the 8-bit result as .WAV'));
    const originalFile = fileKind(name) === 'zibvox' && !/\.wav$/i.test(name) ? null : file;
    showSound(card, actions, reply.original, reply.waveform, reply.lossless, wave, originalFile);
  }
}

function waveBlob(bytes) {
  return new Blob([bytes], {type: 'audio/wav'});
}

// Every waveform's samples, drawn again when the page is zoomed or resized.
const drawn = new Map();
let redraw = 0;
window.addEventListener('resize', () => {
  cancelAnimationFrame(redraw);
  redraw = requestAnimationFrame(() => drawn.forEach((data, canvas) => drawWaveform(canvas, data)));
});

// The two waveforms (each at display resolution, the lowest and highest sample of each stretch),
// one above the other, and a player for each.
function showSound(card, actions, original, result, lossless, wave, originalFile) {
  const figure = element('div', {class: 'waves'});
  for (const [label, data] of [['Original', original], ['8-bit result', result]]) {
    const canvas = element('canvas', {class: 'wave', role: 'img',
                                      'aria-label': `Waveform of the ${label.toLowerCase()}`});
    figure.append(element('p', {class: 'wave-label',
                                text: label + (lossless ? ' (packed without loss: the same)' : '')}),
                  canvas);
    drawn.set(canvas, data);
    requestAnimationFrame(() => drawWaveform(canvas, data));
  }
  card.append(figure);
  const resultUrl = blobUrl(card, wave);
  const originalUrl = originalFile ? blobUrl(card, originalFile) : resultUrl;
  actions.append(' ', player('Play the original', originalUrl), ' ',
                 player('Play the 8-bit result', resultUrl));
}

let playing = null;

function player(label, url) {
  const button = element('button', {type: 'button', class: 'play', text: label});
  const audio = new Audio(url);
  const stop = () => {
    audio.pause();
    audio.currentTime = 0;
    button.textContent = label;
    button.setAttribute('aria-pressed', 'false');
    if (playing === stop) playing = null;
  };
  audio.addEventListener('ended', stop);
  button.setAttribute('aria-pressed', 'false');
  button.addEventListener('click', () => {
    if (playing === stop) return stop();
    if (playing) playing();
    playing = stop;
    button.textContent = 'Stop';
    button.setAttribute('aria-pressed', 'true');
    audio.play().catch(stop);
  });
  return button;
}

// ---- All results as one .zip ----

// Made by the worker, so that the page stays responsive while a large .zip is made: the results
// go over as Blobs, which are not copied.
$('zip').addEventListener('click', async () => {
  $('zip').disabled = true;
  const files = [...outputs].map(([path, blob]) => ({path, blob}));
  const reply = await ask({op: 'zip', files});
  $('zip').disabled = outputs.size === 0;
  if (reply.action === 'failed') {
    $('status').textContent = `The .zip could not be made: ${reply.verdict}.`;
    return;
  }
  const link = downloadLink(null, new Blob([reply.zip], {type: 'application/zip'}),
                            'zib-results.zip', 'zib-results.zip');
  link.click();
  // The download keeps what it needs once it has started.
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
});

// ---- Clearing the results ----

// Every card, its downloads, players and waveforms go, and so does the memory they held.
$('clear').addEventListener('click', () => {
  if (playing) playing();
  for (const urls of cardUrls.values()) urls.forEach((url) => URL.revokeObjectURL(url));
  cardUrls.clear();
  drawn.clear();
  outputs.clear();
  $('results').replaceChildren();
  $('zip').disabled = true;
  $('clear').disabled = document.body.dataset.busy === 'yes';
});

if (worker) {
  ask({op: 'version'}).then((reply) => {
    $('version').textContent = `libzib ${reply.version} in WebAssembly`;
    document.body.dataset.ready = 'yes';
  });
}
