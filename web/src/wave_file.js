// A RIFF WAVE file of unsigned 8-bit mono samples, byte for byte as unzib writes one: the 44-byte
// header, the samples, and a pad byte after an odd count, which the RIFF size counts.
export function waveFile(samples, rate) {
  const count = samples.length;
  const padded = count + (count & 1);
  const bytes = new Uint8Array(44 + padded);
  const view = new DataView(bytes.buffer);
  const text = (offset, word) => [...word].forEach((c, i) => (bytes[offset + i] = c.charCodeAt(0)));
  text(0, 'RIFF');
  view.setUint32(4, 36 + padded, true);
  text(8, 'WAVEfmt ');
  view.setUint32(16, 16, true); // format chunk length
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 1, true); // one channel
  view.setUint32(24, rate, true); // samples per second
  view.setUint32(28, rate, true); // bytes per second: one byte a sample
  view.setUint16(32, 1, true); // block align
  view.setUint16(34, 8, true); // bits per sample
  text(36, 'data');
  view.setUint32(40, count, true);
  bytes.set(samples, 44);
  return bytes;
}
