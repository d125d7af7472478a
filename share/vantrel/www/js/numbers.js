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

// Numbers are written as the solver writes its answers: 12 significant digits, as C's %.12g
// does (plain notation for powers of ten from −4 to 11, else "1e-05"; trailing zeros dropped;
// a tie rounded to even), so a table shows the digits the answer shows and no value of its
// own. Which values are zero the solver decides; the page writes what it was given.
const digits = 12;

// The exact value of a finite double as m·2^k, m a BigInt.
function dyadic(x) {
  let m = Math.abs(x), k = 0;
  while (!Number.isInteger(m)) { m *= 2; --k; } // exact: doubling never rounds
  return [BigInt(m), k];
}

// Whether the positive double `a` is exactly the decimal n·10^e (n a BigInt).
function equals(a, n, e) {
  const [m, k] = dyadic(a);
  const big = (v) => BigInt(Math.max(v, 0));
  return m * 2n ** big(k) * 10n ** big(-e) === n * 10n ** big(e) * 2n ** big(-k);
}

// The 12 significant digits of the positive double `a` rounded to nearest, ties to even, and
// the power of ten of the first one.
function significant(a) {
  let [mantissa, exponent] = a.toExponential(digits - 1).split('e');
  // toExponential rounds a tie away from zero; C rounds it to the even neighbour.
  const [longer, power] = a.toExponential(digits).split('e');
  const next = longer.replace('.', '');
  if (next.endsWith('5') && equals(a, BigInt(next), Number(power) - digits) && Number(next.at(-2)) % 2 === 0) {
    [mantissa, exponent] = [longer.slice(0, -1), power];
  }
  return [mantissa.replace('.', ''), Number(exponent)];
}

export function formatNumber(x) {
  if (!Number.isFinite(x)) return String(x);
  if (x === 0) return '0'; // negative zero too
  const [all, power] = significant(Math.abs(x));
  const sign = x < 0 ? '-' : '';
  const point = (whole, fraction) => {
    const kept = fraction.replace(/0+$/, '');
    return `${sign}${whole}${kept ? `.${kept}` : ''}`;
  };
  if (power < -4 || power >= digits) return `${point(all[0], all.slice(1))}e${power < 0 ? '-' : '+'}${String(Math.abs(power)).padStart(2, '0')}`;
  if (power < 0) return point('0', '0'.repeat(-power - 1) + all);
  return point(all.slice(0, power + 1), all.slice(power + 1));
}

export const isComplex = (v) => v !== null && typeof v === 'object' && Number.isFinite(v.real) && Number.isFinite(v.imag);

// "0.3 − j1.9", or "12" when the imaginary part is zero; with `polar`, the phasor's
// magnitude∠phase in degrees follows.
export function complexText(v, { polar = false } = {}) {
  const rect = v.imag === 0 ? formatNumber(v.real) : `${formatNumber(v.real)} ${v.imag < 0 ? '−' : '+'} j${formatNumber(Math.abs(v.imag))}`;
  return polar ? `${rect}  (${phasorText(v)})` : rect;
}

// A phasor as magnitude∠phase in degrees, the figures the solver gives with every complex value.
export const phasorText = (v) => `${formatNumber(v.magnitude)}∠${formatNumber(v.phase_deg).replace('-', '−')}°`;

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
