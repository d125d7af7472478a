// The size limits a student can meet, said as the page says them: which limit, how far over it
// the input is, and what to change. For a list of numbers (samples, coefficients), what to
// change is told in values and digits: how many of its values fit at the digits typed, and, where
// the values can be written shorter without changing any of them, how many digits after the
// decimal point let them all fit. The workbench says the same of a form text over its own budget.

const encoder = new TextEncoder();
export const bytes = (text) => encoder.encode(String(text)).length;

// "<what> is <n> bytes, <n − limit> over the limit of <limit> bytes <of what>." or null when
// the text is within the limit.
export function overLimit(what, size, limit, of) {
  return size > limit ? `${what} is ${size} bytes, ${size - limit} over the limit of ${limit} bytes ${of}.` : null;
}

const numberToken = /^([+-]?)(\d*)(?:\.(\d*))?([eE][+-]?\d+)?$/;

// The most values a signals operation reads from one list: a longer list is refused whatever
// its size in bytes, so this limit binds before any byte budget.
export const listMaximum = 4096;

// The number `token` written with at most `digits` digits after its decimal point, where the
// digits dropped are zeros (the value stays the same): 2.500 to one digit is 2.5, .0 to none is 0.
export function withDigits(token, digits) {
  const [, sign, whole, fraction = '', exponent = ''] = numberToken.exec(token);
  if (fraction.length <= digits) return token;
  return `${sign}${whole || '0'}${digits ? `.${fraction.slice(0, digits)}` : ''}${exponent}`;
}

// The numbers of a list as the solver separates them (ASCII blanks, commas, semicolons and
// brackets), each with where it ends, its digits after the decimal point as typed and the
// digits that its value needs (those before its trailing zeros); null when a token is not a
// plain number.
const tokens = /[^ \t\n\r\v\f,;[\]]+/g;
function listValues(text) {
  const values = [];
  for (const match of String(text).matchAll(tokens)) {
    const parts = numberToken.exec(match[0]);
    if (!parts || !(parts[2] || parts[3])) return null;
    const fraction = parts[3] ?? '';
    values.push({ end: match.index + match[0].length, digits: fraction.length, needs: fraction.replace(/0+$/, '').length });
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

// What fits of a list of numbers too long for `fits` (a test of a replacement text), as
// {count, keep, fitting, digits}: its values, the most of them one list may keep, how many of
// those fit at the digits typed, and the most digits after the decimal point at which the
// first `keep` fit, never fewer than their values need (null where none do); null when the
// text is not a list of numbers.
export function listFit(text, fits) {
  const values = listValues(text);
  if (!values) return null;
  const count = values.length;
  const keep = Math.min(count, listMaximum);
  const fitting = largest(0, keep, (k) => k === 0 || fits(String(text).slice(0, values[k - 1].end)));
  const kept = values.slice(0, keep);
  const needs = Math.max(...kept.map((v) => v.needs));
  const longest = Math.max(...kept.map((v) => v.digits));
  // The whole text, or its first `keep` values, with fewer digits.
  const written = (digits) => (keep === count ? String(text) : String(text).slice(0, kept.at(-1).end)).replace(tokens, (t) => withDigits(t, digits));
  const shorter = fitting < keep && needs < longest && fits(written(needs));
  return { count, keep, fitting, digits: shorter ? largest(needs, longest - 1, (d) => fits(written(d))) : null };
}

// The advice for a list of numbers, or for any other text by how many bytes to take off.
export function adviceFor(text, fits, over) {
  const fit = listFit(text, fits);
  if (!fit) return `Shorten it by at least ${over} bytes.`;
  const { count, keep, fitting, digits } = fit;
  if (count > keep) {
    const shorter = digits === null ? '' : `; to keep ${keep}, write each with at most ${digits} digits after the decimal point`;
    return `It holds ${count} values, more than the ${keep} a signals operation reads from one list; at the digits given, the first ${fitting} fit${shorter}.`;
  }
  if (fitting === count) return `At the digits given, all its ${count} values fit; shorten the separators around them by at least ${over} bytes.`;
  const shorter = digits === null ? '' : `; to keep all ${count}, write each with at most ${digits} digits after the decimal point`;
  return `At the digits given, the first ${fitting} of its ${count} values fit${shorter}.`;
}
