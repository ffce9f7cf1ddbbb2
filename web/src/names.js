// How the page names and sorts files, as the zib command does: the packers' kinds by extension,
// and the names of packed and unpacked results.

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
