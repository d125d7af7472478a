// Numbers as the page reads and shows them.

// The engineering suffixes of the netlist reader, as powers of ten (case-sensitive: M is mega).
const suffixes = { p: -12, n: -9, u: -6, m: -3, k: 3, K: 3, M: 6, meg: 6, G: 9 };
const withSuffix = /^([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)(meg|[pnumkKMG])$/;

// "10k" → "10000", "4.7u" → "0.0000047"; any other text comes back trimmed, as typed, for the
// server to accept or to refuse with its own message.
export function plainNumber(text) {
  const typed = String(text).trim();
  const match = withSuffix.exec(typed);
  if (!match) return typed;
  const [, mantissa, suffix] = match;
  const value = /e/i.test(mantissa) ? Number(mantissa) * 10 ** suffixes[suffix] : Number(`${mantissa}e${suffixes[suffix]}`);
  return Number.isFinite(value) ? String(value) : typed;
}

// Answers are written with 12 significant digits: anything smaller than a quantity's scale by
// that much is rounding noise.
const resolution = 1e-12;
export const isComplex = (v) => v !== null && typeof v === 'object' && Number.isFinite(v.real) && Number.isFinite(v.imag);
export const magnitude = (v) => (isComplex(v) ? Math.hypot(v.real, v.imag) : typeof v === 'number' ? Math.abs(v) : 0);

// The noise floor of a set of values (numbers or complex numbers) of one quantity.
export const noiseFloor = (values) => values.reduce((top, v) => Math.max(top, magnitude(v)), 0) * resolution;

export function formatNumber(x, floor = 0) {
  if (!Number.isFinite(x)) return String(x);
  if (Math.abs(x) <= floor || x === 0) return '0';
  if (Number.isInteger(x) && Math.abs(x) < 1e15) return String(x);
  const a = Math.abs(x);
  if (a < 1e-4 || a >= 1e9) return x.toExponential(5).replace(/\.?0+e/, 'e');
  return String(Number(x.toPrecision(8)));
}

// "0.3 − j1.9", or "12" when the imaginary part is zero; with `polar`, the phasor's
// magnitude∠phase in degrees follows.
export function complexText(v, { floor = 0, polar = false } = {}) {
  const cut = Math.max(floor, magnitude(v) * resolution);
  const re = Math.abs(v.real) <= cut ? 0 : v.real;
  const im = Math.abs(v.imag) <= cut ? 0 : v.imag;
  const rect = im === 0 ? formatNumber(re) : `${formatNumber(re)} ${im < 0 ? '−' : '+'} j${formatNumber(Math.abs(im))}`;
  return polar ? `${rect}  (${phasorText({ real: re, imag: im })})` : rect;
}

// A number as answers write it; a full stop after it ends the sentence.
const numberPattern = String.raw`[-+]?(?:\d+(?:\.\d+)?|\.\d+)(?:[eE][-+]?\d+)?`;
const complexPattern = new RegExp(String.raw`(?<![\w.])(${numberPattern}) ([+-]) j(${numberPattern})(?!\w|\.\d)`, 'g');
const listPattern = new RegExp(String.raw`(?<![\w.])${numberPattern}(?:, ${numberPattern}){2,}(?!\w|\.\d)`, 'g');
const noise = (value, scale) => value !== 0 && Math.abs(value) <= scale * resolution;

// An answer text as the tables show numbers: a complex number "a ± jb" loses a part that is
// rounding noise against its magnitude (so "8.2 + j0" reads "8.2"), and in a list of three or
// more numbers, a value that is rounding noise against the list's largest reads 0. Every other
// character, and every number that is kept, stays as the server wrote it.
export function readableAnswer(text) {
  const complexes = String(text).replace(complexPattern, (whole, re, sign, im) => {
    const a = Number(re), b = Number(`${sign}${im}`);
    const size = Math.hypot(a, b);
    const imZero = b === 0 || noise(b, size);
    if (imZero) return noise(a, size) ? '0' : re;
    return noise(a, size) ? `0 ${sign} j${im}` : whole;
  });
  return complexes.replace(listPattern, (list) => {
    const items = list.split(', ');
    const scale = Math.max(...items.map((v) => Math.abs(Number(v))));
    return items.map((v) => (noise(Number(v), scale) ? '0' : v)).join(', ');
  });
}

// A phasor as magnitude∠phase, the phase in degrees to two decimals.
export function phasorText(v) {
  const size = Math.hypot(v.real, v.imag);
  const phase = size === 0 ? 0 : (Math.atan2(v.imag, v.real) * 180) / Math.PI;
  return `${formatNumber(size)}∠${formatNumber(Number(phase.toFixed(2))).replace('-', '−')}°`;
}

// A solver input with its numbers written back in their shortest exact form, so a value the
// form wrote as 9.9999999999999995e-07 reads 0.000001 again: the same double, the same answer.
export function shortNumbers(text) {
  return String(text).replace(/(?<![\w.])(\d+\.\d{12,}(?:e[-+]?\d+)?|\d+(?:\.\d+)?e[-+]?\d+)(?![\w.])/gi, (number) => String(Number(number)));
}

// Axis labels at decades: 1, 10, 100, 1k, 10k, 1M.
export function decadeLabel(exponent) {
  const prefixes = { 3: 'k', 6: 'M', 9: 'G' };
  if (exponent < 0) return String(10 ** exponent).replace(/^0\./, '0.');
  const unit = Math.floor(exponent / 3) * 3;
  return `${10 ** (exponent - unit)}${unit ? prefixes[unit] ?? `e${unit}` : ''}`;
}
