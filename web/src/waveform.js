// A sound's waveform on a canvas: the lowest and highest sample under each column of pixels.
// Floating-point samples run from -1 to 1, unsigned 8-bit ones from 0 to 255 about 128.

export function drawWaveform(canvas, samples) {
  const scale = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * scale));
  const height = Math.max(1, Math.round(canvas.clientHeight * scale));
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  const style = getComputedStyle(canvas);
  context.fillStyle = style.backgroundColor;
  context.fillRect(0, 0, width, height);
  context.fillStyle = style.color;
  context.fillRect(0, Math.floor(height / 2), width, Math.max(1, Math.round(scale)));
  const level = samples instanceof Uint8Array ? (value) => (value - 128) / 128 : (value) => value;
  const perColumn = samples.length / width;
  for (let x = 0; x < width && samples.length; x++) {
    // Each column reaches back to the sample before it, so that sparse samples join up.
    const start = Math.max(0, Math.floor(x * perColumn) - 1);
    const end = Math.max(start + 2, Math.floor((x + 1) * perColumn));
    let low = Infinity;
    let high = -Infinity;
    for (let i = start; i < end && i < samples.length; i++) {
      const value = level(samples[i]);
      if (value < low) low = value;
      if (value > high) high = value;
    }
    if (low === Infinity) continue;
    const top = Math.round((1 - Math.min(1, high)) * (height / 2));
    const bottom = Math.round((1 - Math.max(-1, low)) * (height / 2));
    context.fillRect(x, top, 1, Math.max(1, bottom - top));
  }
}
