// Axis titles with their units, read from a chart's own label, which names the plotted quantity
// "versus" the other one: "Gain in dB versus log10(frequency in Hz)" gives the y axis
// "Gain (dB)" and a log10 x axis "Frequency (Hz)".

const unitSigns = { degrees: '°', seconds: 's' };
const named = [
  [/^seconds$/i, 'Time (s)'],
  [/^lag$/i, 'Lag (samples)'],
  [/^(sample|integer) index$/i, 'Sample index (samples)'],
  [/^bin index\b/i, 'Bin index (bins)'],
];
const capital = (text) => text.charAt(0).toUpperCase() + text.slice(1);

// One side of the label: its title with a unit, and whether the values are log10 of it.
export function quantity(text, unitless) {
  let t = String(text ?? '').trim();
  const log = /^log10\((.*)\)$/i.exec(t);
  if (log) t = log[1].trim();
  const title = (() => {
    for (const [pattern, title] of named) if (pattern.test(t)) return title;
    const unit = / in ([^()]+)$/.exec(t);
    if (unit) return `${capital(t.slice(0, unit.index))} (${unitSigns[unit[1]] ?? unit[1]})`;
    if (/voltage/i.test(t)) return `${capital(t)} (V)`;
    if (/current/i.test(t)) return `${capital(t)} (A)`;
    return unitless ? `${capital(t)} (${unitless})` : capital(t);
  })();
  return { title, log: Boolean(log) };
}

// The titles of a chart whose label is "Y versus X" (X given apart as `xLabel` where the
// document has one); `unitless` names the unit of a y quantity the label gives none.
export function chartAxes(label, secondLabel, { xLabel, x = 'x', y = 'y', unitless } = {}) {
  const [yText, xText] = String(label ?? '').split(' versus ');
  const yq = quantity(yText || y, unitless);
  const xq = quantity(xLabel ?? xText ?? x);
  const y2 = secondLabel ? quantity(String(secondLabel).split(' versus ')[0], unitless).title : undefined;
  return { x: xq.title, y: yq.title, y2, logX: xq.log };
}
