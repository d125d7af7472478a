// Paints a drawing document (lines, circles, texts and cubic curves in painting order) as SVG.
import { s } from './ui.js';

// Text is never drawn below 11 CSS pixels.
const legible = (size) => Math.max(11, Number(size) || 12);

const anchors = { center: 'middle', left: 'start', right: 'end', start: 'start', end: 'end', middle: 'middle' };

export function drawing(doc) {
  const width = Number(doc.width) || 400, height = Number(doc.height) || 300;
  const shapes = (doc.commands ?? []).map((c) => {
    switch (c.op) {
      case 'line':
        return s('line', { x1: c.x1, y1: c.y1, x2: c.x2, y2: c.y2, stroke: c.color ?? '#234b40', 'stroke-width': c.width ?? 2, 'stroke-linecap': 'round' });
      case 'circle':
        return s('circle', { cx: c.x, cy: c.y, r: c.r, fill: c.fill ?? 'none', stroke: c.color ?? '#234b40', 'stroke-width': c.r > 4 ? 2 : 1 });
      case 'text':
        return s('text', { x: c.x, y: c.y, 'font-size': legible(c.size), 'text-anchor': anchors[c.anchor] ?? 'start', 'dominant-baseline': 'middle', fill: c.color ?? '#17312a' }, c.text);
      case 'curve':
        return s('path', { d: `M${c.x1},${c.y1} C${c.cx1},${c.cy1} ${c.cx2},${c.cy2} ${c.x2},${c.y2}`, fill: 'none', stroke: c.color ?? '#234b40', 'stroke-width': 2 });
      default:
        return null;
    }
  }).filter(Boolean);
  // Never scaled so small that its smallest text falls below 11 CSS pixels: a narrow window
  // scrolls the drawing inside its own box instead (2 pixels more for the border).
  const smallest = Math.min(12, ...(doc.commands ?? []).filter((c) => c.op === 'text').map((c) => legible(c.size)));
  const minimum = Math.min(width, Math.ceil((width * 11) / smallest)) + 2;
  return s('svg', {
    class: 'drawing', viewBox: `0 0 ${width} ${height}`, role: 'img', 'aria-label': doc.title ?? 'Drawing',
    'data-shapes': shapes.length, style: `max-width:${width}px;min-width:${minimum}px`,
  }, s('title', {}, doc.title ?? 'Drawing'), s('rect', { class: 'paper', x: 0, y: 0, width, height }), shapes);
}

// A text's box in the drawing's own units.
function box(text) {
  const b = text.getBBox();
  return { x: b.x, y: b.y, w: b.width, h: b.height };
}
const gap = 3;
const apart = (a, b) => a.x + a.w + gap <= b.x || b.x + b.w + gap <= a.x || a.y + a.h + gap <= b.y || b.y + b.h + gap <= a.y;

// Where a text of width `width` may stand beside `points`, the nearest first: rows a text's
// height apart above and below a point, clear of the node names just above it; left-aligned
// right of the point, right-aligned left of it, or centred on it. Each is [left, middle].
function* places(points, width) {
  for (let row = 0; row < 8; ++row) {
    for (const side of [-1, 1]) {
      for (const [x, y] of points) {
        for (const left of [x + 8, x - 8 - width, x - width / 2]) yield [left, y + side * (26 + 18 * row)];
      }
    }
  }
}

// Writes `text`, a text already in the painted drawing `svg`, beside one of `points` (pixels of
// the drawing), at the nearest place where it lies inside the drawing and clear of every other
// text in it; beside the first point where no place is.
export function placeBeside(svg, text, points) {
  text.setAttribute('x', 0);
  text.setAttribute('y', 0);
  const own = box(text);
  const view = svg.viewBox.baseVal;
  const others = [...svg.querySelectorAll('text')].filter((t) => t !== text).map(box);
  const fits = ([left, middle]) => {
    const b = { x: left + own.x, y: middle + own.y, w: own.w, h: own.h };
    return b.x >= 0 && b.y >= 0 && b.x + b.w <= view.width && b.y + b.h <= view.height && others.every((o) => apart(b, o));
  };
  let chosen = [points[0][0] + 8, points[0][1] - 26];
  for (const place of places(points, own.w)) {
    if (fits(place)) { chosen = place; break; }
  }
  text.setAttribute('x', chosen[0]);
  text.setAttribute('y', chosen[1]);
}
