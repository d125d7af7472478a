// Hand-drawn SVG line charts: one main series and an optional second one on its own right axis,
// every axis titled. The chart is laid out for the width it will have, so its text keeps its size.
import { s } from './ui.js';
import { formatNumber, decadeLabel } from './numbers.js';

const H = 320, M = { left: 72, right: 24, top: 48, bottom: 52 };

// Ticks at 1, 2 or 5 times a power of ten; `outward` widens the axis to the ticks just
// beyond the data (for values), else the axis spans the data alone (for x).
function ticks(lo, hi, count, outward = true) {
  if (lo === hi) { lo -= 1; hi += 1; }
  const raw = (hi - lo) / count;
  const mag = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * mag).find((v) => v >= raw) ?? raw;
  const first = outward ? Math.floor(lo / step + 1e-9) : Math.ceil(lo / step - 1e-9);
  const last = outward ? Math.ceil(hi / step - 1e-9) : Math.floor(hi / step + 1e-9);
  const out = [];
  for (let k = first; k <= last; ++k) out.push(Math.abs(k * step) < step * 1e-9 ? 0 : Number((k * step).toPrecision(12)));
  return { lo: Math.min(lo, out[0] ?? lo), hi: Math.max(hi, out.at(-1) ?? hi), values: out, label: (v) => formatNumber(v) };
}

// The ticks of an axis that starts exactly at `floor`.
const atFloor = (t, floor) => ({ ...t, lo: floor, values: t.values.filter((v) => v >= floor) });

// Decades of a log10 axis, labelled in the axis's own unit (10, 100, 1k, 10k).
function decades(lo, hi) {
  const first = Math.floor(lo + 1e-9), last = Math.ceil(hi - 1e-9);
  const values = [];
  for (let d = first; d <= last; ++d) values.push(d);
  if (values.length < 3) for (let d = first; d < last; ++d) values.push(d + Math.log10(2), d + Math.log10(5));
  const label = (v) => (Number.isInteger(v) ? decadeLabel(v) : formatNumber(Number((10 ** v).toPrecision(3))));
  return { lo: first, hi: Math.max(last, first + 1), values: values.sort((a, b) => a - b), label };
}

function extent(values) {
  let lo = Infinity, hi = -Infinity;
  for (const v of values) if (Number.isFinite(v)) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
  return lo === Infinity ? [0, 1] : [lo, hi];
}

// The runs of a series between its gaps: a point whose y is null breaks the line (a value the
// document says is undefined there); other unusable entries are skipped.
function runs(points) {
  const out = [[]];
  for (const p of Array.isArray(points) ? points : []) {
    if (!Array.isArray(p) || p.length < 2 || !Number.isFinite(p[0])) continue;
    if (Number.isFinite(p[1])) out.at(-1).push(p);
    else if (p[1] === null && out.at(-1).length) out.push([]);
  }
  return out.filter((run) => run.length);
}

// The width a chart gets in the page now: the window less the page's and the card's margins.
export const chartWidth = () => Math.round(Math.min(640, Math.max(300, (document.documentElement.clientWidth || 640) - 60)));

// main and second: {label, points}; axes: {x, y, y2} titles; logX: the x values are log10 of
// the quantity, so the axis is labelled in the quantity at its decades; floor: the lowest value
// of the main axis, points below it being drawn at it.
export function lineChart({ main, second, axes, logX = false, floor, width = chartWidth() }) {
  const W = width;
  const low = Number.isFinite(floor) ? floor : -Infinity;
  const aRuns = runs(main.points).map((run) => run.map((p) => (p[1] < low ? [p[0], low] : p)));
  const bRuns = second ? runs(second.points) : [];
  const a = aRuns.flat();
  const b = bRuns.flat();
  const right = b.length ? 72 : M.right;
  const top = b.length ? M.top : 20; // room for the two legends
  const [x0, x1] = extent([...a, ...b].map((p) => p[0]));
  const tx = logX ? decades(x0, x1) : ticks(x0, x1, W < 480 ? 3 : 5, false);
  const [yLo, yHi] = extent(a.map((p) => p[1]));
  // A floor is the axis's end: the ticks never widen it below the floor.
  const ya = Number.isFinite(floor) ? atFloor(ticks(floor, Math.max(yHi, floor), 5), floor) : ticks(yLo, yHi, 5);
  const yb = b.length ? ticks(...extent(b.map((p) => p[1])), 5) : null;
  const px = (v) => M.left + ((v - tx.lo) / (tx.hi - tx.lo || 1)) * (W - M.left - right);
  const py = (v, t) => H - M.bottom - ((v - t.lo) / (t.hi - t.lo || 1)) * (H - top - M.bottom);
  const path = (pts, t) => pts.map((p) => `${px(p[0]).toFixed(2)},${py(p[1], t).toFixed(2)}`).join(' ');
  const middle = (H + top - M.bottom) / 2;

  const grid = [];
  for (const v of tx.values) {
    grid.push(s('line', { class: 'grid', x1: px(v), x2: px(v), y1: top, y2: H - M.bottom }),
      s('text', { class: 'tick', x: px(v), y: H - M.bottom + 16, 'text-anchor': 'middle' }, tx.label(v)));
  }
  for (const v of ya.values) {
    grid.push(s('line', { class: 'grid', x1: M.left, x2: W - right, y1: py(v, ya), y2: py(v, ya) }),
      s('text', { class: 'tick', x: M.left - 6, y: py(v, ya) + 4, 'text-anchor': 'end' }, formatNumber(v)));
  }
  if (yb) for (const v of yb.values) {
    grid.push(s('text', { class: 'tick second', x: W - right + 6, y: py(v, yb) + 4, 'text-anchor': 'start' }, formatNumber(v)));
  }
  const description = `${main.label ?? 'Chart'}: ${a.length} points${b.length ? `, second curve ${b.length} points` : ''}`;
  return s('svg', {
    class: 'chart', viewBox: `0 0 ${W} ${H}`, role: 'img', 'aria-label': description,
    'data-points': a.length, 'data-second-points': b.length, 'data-floor': Number.isFinite(floor) ? floor : undefined, 'data-y-low': ya.lo, 'data-y-high': ya.hi, style: `max-width:${Math.round(W * 1.2)}px`,
  },
  s('title', {}, description),
  grid,
  s('line', { class: 'axis', x1: M.left, x2: W - right, y1: H - M.bottom, y2: H - M.bottom }),
  s('line', { class: 'axis', x1: M.left, x2: M.left, y1: top, y2: H - M.bottom }),
  yb ? s('line', { class: 'axis', x1: W - right, x2: W - right, y1: top, y2: H - M.bottom }) : null,
  s('text', { class: 'axis-label x-title', x: (W + M.left - right) / 2, y: H - 10, 'text-anchor': 'middle' }, axes.x),
  s('text', { class: 'axis-label y-title', x: 0, y: 0, 'text-anchor': 'middle', transform: `translate(16 ${middle}) rotate(-90)` }, axes.y),
  yb ? s('text', { class: 'axis-label y-title second', x: 0, y: 0, 'text-anchor': 'middle', transform: `translate(${W - 10} ${middle}) rotate(90)` }, axes.y2) : null,
  yb ? s('text', { class: 'legend main', x: M.left, y: 16 }, `— ${main.label ?? 'series'}`) : null,
  yb ? s('text', { class: 'legend second', x: M.left, y: 34 }, `- - ${second.label ?? 'second series'} (right axis)`) : null,
  aRuns.map((run) => (run.length === 1
    ? s('circle', { class: 'series-dot', cx: px(run[0][0]), cy: py(run[0][1], ya), r: 3 })
    : s('polyline', { class: 'series main', points: path(run, ya) }))),
  bRuns.map((run) => (run.length === 1
    ? s('circle', { class: 'series-dot second', cx: px(run[0][0]), cy: py(run[0][1], yb), r: 2 })
    : s('polyline', { class: 'series second', points: path(run, yb) }))));
}
