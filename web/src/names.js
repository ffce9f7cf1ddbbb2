// How the page names and sorts files, as the zib command does: the packers' kinds by extension,
// and the names of packed and unpacked results.

// Sounds that zibvox's rules take (any case); a .WAV that they refuse is converted instead.
const ZIBVOX_EXTENSIONS = /\.(wav|snd|sfr|sou)$/i;
// Other sounds that a browser may decode, converted to 8-bit mono at the chosen rate.
const AUDIO_EXTENSIONS = /\.(flac|ogg|oga|opus|mp3|m4a|aac|aif|aiff|aifc|au|w64|caf|webm)$/i;

export function fileKind(name) {
  if (ZIBVOX_EXTENSIONS.test(name)) return 'zibvox';
  if (AUDIO_EXTENSIONS.test(name)) return 'audio';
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
