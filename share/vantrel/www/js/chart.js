// Hand-drawn SVG line charts: one main series and an optional second one on its own right axis.
import { s, formatNumber } from './ui.js';

const W = 640, H = 320, M = { left: 64, right: 64, top: 48, bottom: 44 };

function ticks(lo, hi, count = 5) {
  if (lo === hi) { lo -= 1; hi += 1; }
  const raw = (hi - lo) / count;
  const mag = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * mag).find((v) => v >= raw) ?? raw;
  const out = [];
  for (let v = Math.ceil(lo / step) * step; v <= hi + step * 1e-9; v += step) out.push(Math.abs(v) < step * 1e-9 ? 0 : v);
  return { lo: Math.min(lo, out[0] ?? lo), hi: Math.max(hi, out.at(-1) ?? hi), values: out };
}

function extent(values) {
  let lo = Infinity, hi = -Infinity;
  for (const v of values) if (Number.isFinite(v)) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
  if (lo === Infinity) return [0, 1];
  return [lo, hi];
}

const usable = (points) => (Array.isArray(points) ? points : [])
  .filter((p) => Array.isArray(p) && p.length >= 2 && Number.isFinite(p[0]) && Number.isFinite(p[1]));

// series: [{label, points}] drawn on the left axis; second: {label, points} on the right axis.
export function lineChart({ title, main, second, xLabel = 'x' }) {
  const a = usable(main.points);
  const b = second ? usable(second.points) : [];
  const xs = [...a, ...b].map((p) => p[0]);
  let [x0, x1] = extent(xs);
  const logX = x0 > 0 && x1 / x0 >= 1000;
  const fx = logX ? Math.log10 : (v) => v;
  const tx = logX
    ? { lo: Math.floor(Math.log10(x0)), hi: Math.ceil(Math.log10(x1)), values: [] }
    : ticks(x0, x1);
  if (logX) for (let d = tx.lo; d <= tx.hi; ++d) tx.values.push(d);
  const ya = ticks(...extent(a.map((p) => p[1])));
  const yb = b.length ? ticks(...extent(b.map((p) => p[1]))) : null;
  const px = (v) => M.left + ((fx(v) - tx.lo) / (tx.hi - tx.lo || 1)) * (W - M.left - M.right);
  const py = (v, t) => H - M.bottom - ((v - t.lo) / (t.hi - t.lo || 1)) * (H - M.top - M.bottom);
  const path = (pts, t) => pts.map((p) => `${px(p[0]).toFixed(2)},${py(p[1], t).toFixed(2)}`).join(' ');

  const grid = [];
  for (const v of tx.values) {
    const x = logX ? M.left + ((v - tx.lo) / (tx.hi - tx.lo || 1)) * (W - M.left - M.right) : px(v);
    grid.push(s('line', { class: 'grid', x1: x, x2: x, y1: M.top, y2: H - M.bottom }),
      s('text', { class: 'tick', x, y: H - M.bottom + 16, 'text-anchor': 'middle' }, logX ? `1e${v}` : formatNumber(v)));
  }
  for (const v of ya.values) {
    grid.push(s('line', { class: 'grid', x1: M.left, x2: W - M.right, y1: py(v, ya), y2: py(v, ya) }),
      s('text', { class: 'tick', x: M.left - 6, y: py(v, ya) + 4, 'text-anchor': 'end' }, formatNumber(v)));
  }
  if (yb) for (const v of yb.values) {
    grid.push(s('text', { class: 'tick second', x: W - M.right + 6, y: py(v, yb) + 4, 'text-anchor': 'start' }, formatNumber(v)));
  }
  const description = `${title ?? main.label ?? 'Chart'}: ${a.length} points${b.length ? `, second curve ${b.length} points` : ''}`;
  return s('svg', { class: 'chart', viewBox: `0 0 ${W} ${H}`, role: 'img', 'aria-label': description, 'data-points': a.length, 'data-second-points': b.length },
    s('title', {}, description),
    grid,
    s('line', { class: 'axis', x1: M.left, x2: W - M.right, y1: H - M.bottom, y2: H - M.bottom }),
    s('line', { class: 'axis', x1: M.left, x2: M.left, y1: M.top, y2: H - M.bottom }),
    yb ? s('line', { class: 'axis', x1: W - M.right, x2: W - M.right, y1: M.top, y2: H - M.bottom }) : null,
    s('text', { class: 'axis-label', x: (W + M.left - M.right) / 2, y: H - 6, 'text-anchor': 'middle' }, logX ? `${xLabel} (log scale)` : xLabel),
    s('text', { class: 'legend main', x: M.left, y: 16 }, `— ${main.label ?? 'series'}`),
    yb ? s('text', { class: 'legend second', x: M.left, y: 34 }, `- - ${second.label ?? 'second series'} (right axis)`) : null,
    a.length ? s('polyline', { class: 'series main', points: path(a, ya) }) : null,
    a.length === 1 ? s('circle', { class: 'series-dot', cx: px(a[0][0]), cy: py(a[0][1], ya), r: 3 }) : null,
    b.length ? s('polyline', { class: 'series second', points: path(b, yb) }) : null);
}
