// How the page names and sorts files, as the zib command does: the packers' kinds by extension
// and by content, and the names of packed and unpacked results.

// Sounds that zibvox's rules take (any case); a .WAV that they refuse is converted instead.
const ZIBVOX_EXTENSIONS = /\.(wav|snd|sfr|sou)$/i;
// Sounds that zib converts, decoded by libsndfile with its codecs, as zib decodes them: the
// extensions of libsndfile's formats and the others it reads (headerless .raw data says nothing
// of its format and is packed as a file).
const CONVERTED_EXTENSIONS = new RegExp('\\.(aiff|aif|aifc|au|avr|caf|flac|htk|iff|svx|8svx|mat|' +
                                        'mpc|m1a|mp2|mp3|oga|ogg|opus|paf|pvf|rf64|sd2|sds|sf|' +
                                        'sph|voc|w64|wve|xi)$', 'i');
// Sounds that libsndfile cannot read but a browser may: decoded by the browser, so that the
// result may differ from zib's (zib packs them as files).
const BROWSER_EXTENSIONS = /\.(m4a|aac|webm)$/i;

// The names of sound formats: a file under one that does not decode is a broken sound, which
// fails, rather than an asset of another kind that shares the name.
const SOUND_FORMAT_NAMES = /\.(flac|ogg|oga|opus|mp3|mp2|aif|aiff|aifc|au|w64|rf64)$/i;

export function soundFormatName(name) {
  return SOUND_FORMAT_NAMES.test(name);
}

function startsWith(bytes, offset, text) {
  if (bytes.length < offset + text.length) return false;
  for (let i = 0; i < text.length; i++)
    if (bytes[offset + i] !== text.charCodeAt(i)) return false;
  return true;
}

// A RIFF WAVE file, as a .WAV must be.
export function riffWave(bytes) {
  return startsWith(bytes, 0, 'RIFF') && startsWith(bytes, 8, 'WAVE');
}

// Whether a file that its name makes a file begins as a sound format does, which makes it a sound.
export function carriesSoundSignature(bytes) {
  const at = (offset, text) => startsWith(bytes, offset, text);
  return at(0, 'fLaC') || at(0, 'OggS') || at(0, 'ID3') || at(0, '.snd') || riffWave(bytes) ||
    (at(0, 'RF64') && at(8, 'WAVE')) || (at(0, 'FORM') && (at(8, 'AIFF') || at(8, 'AIFC')));
}

export function fileKind(name) {
  if (ZIBVOX_EXTENSIONS.test(name)) return 'zibvox';
  if (CONVERTED_EXTENSIONS.test(name)) return 'audio';
  if (BROWSER_EXTENSIONS.test(name)) return 'browser';
  return 'file';
}

// The input's name with its last character replaced by 'Z', as zibfile and zibvox name their
// outputs (REPORT.TXT gives REPORT.TXZ, data.bin gives data.biZ).
export function packedName(name) {
  return name.length ? name.slice(0, -1) + 'Z' : name;
}

// What unpacking gives: a packed sound's .WAV under its name with the extension replaced (as
// unzib names it); a packed file, which records no name, under its name with ".unpacked" added.
export function unpackedName(name, kind) {
  if (kind !== 'sound') return name + '.unpacked';
  const folder = name.lastIndexOf('/') + 1;
  const dot = name.lastIndexOf('.');
  return (dot > folder ? name.slice(0, dot) : name) + '.WAV';
}
