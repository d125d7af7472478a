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
