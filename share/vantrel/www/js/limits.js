// The size limits a student can meet, said as the page says them: which limit, how far over it
// the input is, and what to change. For a list of numbers (samples, coefficients), what to
// change is told in values and digits: how many of its values fit at the digits typed, and how
// many digits after the decimal point let every value fit.

const encoder = new TextEncoder();
export const bytes = (text) => encoder.encode(String(text)).length;

// "<what> is <n> bytes, <n − limit> over the limit of <limit> bytes <of what>." or null when
// the text is within the limit.
export function overLimit(what, size, limit, of) {
  return size > limit ? `${what} is ${size} bytes, ${size - limit} over the limit of ${limit} bytes ${of}.` : null;
}

const numberToken = /^([+-]?)(\d*)(?:\.(\d*))?([eE][+-]?\d+)?$/;

// The number `token` rounded half up to at most `digits` digits after its decimal point, as a
// person would write it: 9.96 to one digit is 10.0, .4 to none is 0.
export function roundDigits(token, digits) {
  const [, sign, whole, fraction = '', exponent = ''] = numberToken.exec(token);
  if (fraction.length <= digits) return token;
  let kept = whole + fraction.slice(0, digits);
  if (fraction[digits] >= '5') kept = (BigInt(kept || '0') + 1n).toString().padStart(kept.length, '0');
  const head = kept.slice(0, kept.length - digits) || (digits === 0 ? '0' : '');
  return `${sign}${head}${digits ? `.${kept.slice(kept.length - digits)}` : ''}${exponent}`;
}

// The numbers of a list as the solver separates them (ASCII blanks, commas, semicolons and
// brackets), each with where it ends; null when a token is not a plain number.
const tokens = /[^ \t\n\r\v\f,;[\]]+/g;
function listValues(text) {
  const values = [];
  for (const match of String(text).matchAll(tokens)) {
    const parts = numberToken.exec(match[0]);
    if (!parts || !(parts[2] || parts[3])) return null;
    values.push({ end: match.index + match[0].length, digits: (parts[3] ?? '').length });
  }
  return values.length ? values : null;
}

// The largest n in [low, high] with ok(n), for ok true at low and false above its answer.
function largest(low, high, ok) {
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if (ok(middle)) low = middle; else high = middle - 1;
  }
  return low;
}

// What fits of a list of numbers too long for `fits` (a test of a replacement text):
// {count, fitting, digits}, digits null where no fewer digits let every value fit; null when
// the text is not a list of numbers.
export function listFit(text, fits) {
  const values = listValues(text);
  if (!values) return null;
  const fitting = largest(0, values.length, (k) => k === 0 || fits(text.slice(0, values[k - 1].end)));
  const longest = Math.max(...values.map((v) => v.digits));
  const rounded = (digits) => String(text).replace(tokens, (t) => roundDigits(t, digits));
  const digits = longest > 0 && fits(rounded(0)) ? largest(0, longest - 1, (d) => fits(rounded(d))) : null;
  return { count: values.length, fitting, digits };
}

// The advice for a list of numbers, or for any other text by how many bytes to take off.
export function adviceFor(text, fits, over) {
  const fit = listFit(text, fits);
  if (!fit) return `Shorten it by at least ${over} bytes.`;
  if (fit.fitting === fit.count) return `At the digits given, all its ${fit.count} values fit; shorten the separators around them by at least ${over} bytes.`;
  const keep = fit.digits === null ? ''
    : `; to keep all ${fit.count}, write each with at most ${fit.digits} digits after the decimal point`;
  return `At the digits given, the first ${fit.fitting} of its ${fit.count} values fit${keep}.`;
}
