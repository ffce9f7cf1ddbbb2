// The page's speed beside the native programs': an 8 MB text and an 8 MB binary (real files of
// this machine) packed on the page and by zibfile and zib pack, and a 3-minute 16-bit stereo
// sound at 44.1 kHz converted at its own rate and at 22050 Hz on the page and by zib pack.
// The page's time is from choosing the file to its card being done (the worker reading the
// file, the conversion module's first load and the library's work), best of three; the native
// programs' is their whole run with its CPU time, best of three. Run by bench/page_speed.sh.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const {spawnSync} = require('child_process');
const puppeteer = require('puppeteer-core');

const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].slice(2)] = process.argv[i + 1];
options.native = path.resolve(options.native);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zib-page-speed-'));
const EIGHT_MB = 8 * 1024 * 1024;

// The first 8 MB of the real files in `folders` with a name that `wanted` takes, one after another.
function realBytes(folders, wanted) {
  const parts = [];
  let length = 0;
  const walk = (folder) => {
    let entries = [];
    try {
      entries = fs.readdirSync(folder, {withFileTypes: true});
    } catch {
      return;
    }
    for (const entry of entries.sort((a, b) => a.name.localeCompare(b.name))) {
      if (length >= EIGHT_MB) return;
      const file = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(file);
      else if (entry.isFile() && wanted(entry.name)) {
        const bytes = fs.readFileSync(file);
        parts.push(bytes);
        length += bytes.length;
      }
    }
  };
  folders.forEach(walk);
  return Buffer.concat(parts).subarray(0, EIGHT_MB);
}

const text = path.join(work, 'text.txt');
fs.writeFileSync(text, realBytes(['/usr/share/doc', '/usr/include'],
                                 (name) => /^(copyright|.*\.h)$/.test(name)));
const binary = path.join(work, 'binary.bin');
fs.writeFileSync(binary, realBytes(['/usr/lib/x86_64-linux-gnu', '/usr/bin'],
                                   (name) => /\.so[.0-9]*$/.test(name)));
const sound = path.join(work, 'sound.wav');
spawnSync('sox', ['-R', '-n', '-r', '44100', '-c', '2', '-b', '16', sound, 'synth', '180', 'sine',
                  '262', 'sine', '330', 'pinknoise', 'remix', '1-3', 'vol', '0.5']);

// A native run's best wall and CPU time of three.
function nativeTime(program, args) {
  let best = null;
  for (let i = 0; i < 3; i++) {
    // Every run writes its output afresh (zibfile would ask before replacing one).
    for (const output of ['out', 'out.Z']) fs.rmSync(path.join(work, output), {recursive: true, force: true});
    const timed = spawnSync('/usr/bin/time', ['-f', 'time %e %U %S', path.join(options.native, program),
                                              ...args], {cwd: work, encoding: 'latin1',
                                                         maxBuffer: 1 << 28});
    const line = timed.stderr.split('\n').find((text) => text.startsWith('time ')) || '';
    if (timed.status !== 0 || !line) throw new Error(`${program} ${args.join(' ')}: ${timed.stderr}`);
    const [wall, user, system] = line.split(' ').slice(1).map(Number);
    if (!best || wall < best.wall) best = {wall, cpu: user + system};
  }
  return best;
}

function serve(site) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                 '.wasm': 'application/wasm'};
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(site, name === '/' ? 'index.html' : name);
    if (!file.startsWith(site) || !fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The page's best time of three for one file at `rate` ('source' or a number), each in a page
// of its own, so that the conversion module's first load counts as a user meets it.
async function pageTime(browser, url, file, rate) {
  let best = Infinity;
  for (let i = 0; i < 3; i++) {
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForSelector('body[data-ready="yes"]', {timeout: 20000});
    await page.select('#rate', rate);
    const input = await page.$('#files');
    const started = Date.now();
    await input.uploadFile(file);
    await page.waitForFunction(() => document.querySelector('li.card[data-state="done"]'),
                               {timeout: 300000, polling: 10});
    best = Math.min(best, (Date.now() - started) / 1000);
    await page.close();
  }
  return best;
}

async function main() {
  const site = path.resolve(options.site);
  const server = await serve(site);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await puppeteer.launch({executablePath: options.chromium, headless: true,
                                          args: ['--no-sandbox', '--disable-gpu']});
  const rows = [];
  const zibArgs = (file, more = []) => ['pack', '-q', '-f', '-j', '1', '-o', 'out', ...more, file];
  try {
    for (const [label, file] of [['8 MB text', text], ['8 MB binary', binary]]) {
      rows.push([label, await pageTime(browser, url, file, 'source'),
                 nativeTime('zib', zibArgs(path.basename(file))),
                 nativeTime('zibfile', [path.basename(file), 'out.Z'])]);
    }
    for (const [label, rate, more] of [['3-minute sound, own rate', 'source', []],
                                       ['3-minute sound, 22050 Hz', '22050', ['--rate', '22050']]]) {
      rows.push([label, await pageTime(browser, url, sound, rate),
                 nativeTime('zib', zibArgs('sound.wav', more)), null]);
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
  const shown = (time) => (time ? `${time.wall.toFixed(2)} s (CPU ${time.cpu.toFixed(2)} s)` : '-');
  console.log('| input | page | zib pack -j 1 | zibfile | page / zib pack |');
  console.log('|---|---|---|---|---|');
  for (const [label, pageSeconds, zib, zibfile] of rows)
    console.log(`| ${label} | ${pageSeconds.toFixed(2)} s | ${shown(zib)} | ${shown(zibfile)} | ` +
                `${(pageSeconds / zib.wall).toFixed(2)} |`);
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
