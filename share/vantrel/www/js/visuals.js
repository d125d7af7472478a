// One renderer per visual kind, keyed by the document's "kind". Renderers draw from the visual
// and, where the visual holds little, from the rest of the bundle (steps and answer).
import { h, s, table, show, formatNumber } from './ui.js';
import { lineChart } from './chart.js';
import { chartAxes } from './axes.js';
import { drawing } from './drawing.js';

const figure = (caption, ...content) => h('figure', { class: 'visual' }, content, caption ? h('figcaption', {}, caption) : null);

// "[[1, 0, 1]; [0, 1, 2]]" → [["1","0","1"],["0","1","2"]]
export function parseRows(text) {
  const inner = String(text).trim().replace(/^\[/, '').replace(/\]$/, '');
  return inner.split(';').map((row) => row.trim().replace(/^\[/, '').replace(/\]$/, '').split(',').map((c) => c.trim()))
    .filter((row) => row.length && row.some((c) => c !== ''));
}

function matrixView(rows, label) {
  return h('table', { class: 'matrix', 'aria-label': label ?? 'Matrix' },
    h('tbody', {}, rows.map((r) => h('tr', {}, r.map((c) => h('td', {}, c))))));
}

// A markdown-style table "| A | B | F |\n|---|...\n| 0 | 1 | 1 |" → header and rows.
export function parsePipeTable(text) {
  const lines = String(text).split('\n').map((l) => l.trim()).filter((l) => l.startsWith('|'));
  const cells = lines.map((l) => l.replace(/^\|/, '').replace(/\|$/, '').split('|').map((c) => c.trim()));
  const body = cells.filter((r) => !r.every((c) => /^-+$/.test(c)));
  return { header: body[0] ?? [], rows: body.slice(1) };
}

const letters = 'ABCDEF';
const gray = (n) => n ^ (n >> 1);
const bits = (value, width) => (width ? value.toString(2).padStart(width, '0') : '');

// Cells covered by a product term such as "!B & D"; "1" covers all, "0" none.
export function termCells(term, variables) {
  const size = 1 << variables;
  const t = term.trim();
  if (t === '1') return [...Array(size).keys()];
  if (t === '0' || t === '') return [];
  const literals = t.split('&').map((l) => l.trim()).filter(Boolean);
  const out = [];
  for (let cell = 0; cell < size; ++cell) {
    const ok = literals.every((l) => {
      const negated = l.startsWith('!') || l.endsWith("'");
      const k = letters.indexOf(l.replace(/[!']/g, '').trim());
      if (k < 0 || k >= variables) return true;
      const bit = (cell >> (variables - 1 - k)) & 1;
      return negated ? bit === 0 : bit === 1;
    });
    if (ok) out.push(cell);
  }
  return out;
}

export const groupColors = ['#d1495b', '#2e86ab', '#edae49', '#00798c', '#8f5ea2', '#3b8b3b', '#e07a5f', '#5c6bc0'];

// Grid of a map of n variables in alphabetical order: panels of Gray-coded rows and columns.
export function kmapLayout(variables) {
  const p = variables > 4 ? variables - 4 : 0;
  const r = Math.floor((variables - p) / 2);
  const c = variables - p - r;
  const order = letters.slice(0, variables);
  return Array.from({ length: 1 << p }, (_, P) => ({
    title: p ? `${order.slice(0, p)}=${bits(gray(P), p)}` : 'Karnaugh map',
    row_variables: order.slice(p, p + r),
    column_variables: order.slice(p + r),
    columns: Array.from({ length: 1 << c }, (_, C) => bits(gray(C), c)),
    rows: Array.from({ length: 1 << r }, (_, R) => ({
      label: bits(gray(R), r),
      cells: Array.from({ length: 1 << c }, (_, C) => ({ index: (gray(P) << (r + c)) | (gray(R) << c) | gray(C) })),
    })),
  }));
}

// Draws K-map panels; `groups` are [{cells:[...], term}] and colour the cells they cover.
export function kmapPanels(panels, values, groups, cellControl) {
  const cover = new Map();
  groups.forEach((g, i) => g.cells.forEach((cell) => {
    if (!cover.has(cell)) cover.set(cell, []);
    cover.get(cell).push(i);
  }));
  return h('div', { class: 'kmap-panels' }, panels.map((panel) => h('table', { class: 'kmap' },
    h('caption', {}, panel.title),
    h('thead', {}, h('tr', {}, h('th', { scope: 'col', class: 'corner' }, `${panel.row_variables}\\${panel.column_variables}`),
      panel.columns.map((c) => h('th', { scope: 'col' }, c)))),
    h('tbody', {}, panel.rows.map((row) => h('tr', {}, h('th', { scope: 'row' }, row.label),
      row.cells.map((cell) => {
        const value = cell.value ?? values[cell.index] ?? '0';
        const owners = cover.get(cell.index) ?? [];
        const shadows = owners.map((g, k) => `inset 0 0 0 ${3 + 3 * k}px ${groupColors[g % groupColors.length]}`).join(', ');
        const content = cellControl ? cellControl(cell.index, value) : h('span', {}, value);
        return h('td', { class: `kcell v${value}${owners.length ? ' grouped' : ''}`, style: shadows ? `box-shadow:${shadows}` : undefined, 'data-cell': cell.index, title: `cell ${cell.index}` }, content);
      })))))));
}

export function groupLegend(groups) {
  if (!groups.length) return null;
  return h('ul', { class: 'legend-list' }, groups.map((g, i) => h('li', {},
    h('span', { class: 'swatch', style: `background:${groupColors[i % groupColors.length]}` }), `${g.term} — cells ${g.cells.join(', ')}`)));
}

function kmapVisual(doc, bundle) {
  const n = Number(doc.variables);
  const values = Array.isArray(doc.cells) ? doc.cells.map(String) : String(doc.cells ?? '').split('');
  let groups = (doc.groups ?? []).map((g) => ({ cells: g.cells ?? [], term: g.term ?? '' }));
  if (!doc.groups && bundle) {
    // The small map carries no groups: take the product terms of the answer "F = t1 | t2".
    const sum = bundle.answer.text.replace(/^[^=]*=/, '');
    groups = sum.split('|').map((t) => t.trim()).filter((t) => t && t !== '0').map((term) => ({ term, cells: termCells(term, n) }));
  }
  return figure(`Karnaugh map of ${n} variables${groups.length ? `, ${groups.length} groups` : ''}`,
    kmapPanels(kmapLayout(n), values, groups), groupLegend(groups));
}

function truthTableVisual(doc, bundle) {
  const step = bundle?.steps.find((st) => st.expression.trim().startsWith('|'));
  if (!step) return figure(`Truth table of ${doc.variables} variables`, h('p', {}, 'The table is not part of this answer.'));
  const { header, rows } = parsePipeTable(step.expression);
  return figure(`Truth table: ${rows.length} rows`, h('div', { class: 'scroll' }, h('table', { class: 'truth' },
    h('thead', {}, h('tr', {}, header.map((c) => h('th', { scope: 'col' }, c)))),
    h('tbody', {}, rows.map((r) => h('tr', {}, r.map((c, i) => h('td', { class: i === r.length - 1 ? `out v${c}` : undefined }, c))))))));
}

function matrixVisual(doc) {
  const rows = parseRows(doc.rows ?? '');
  return figure(`Matrix, ${rows.length} × ${rows[0]?.length ?? 0}`, matrixView(rows));
}

// The engine's circuit visual names its components (or counts them): draw them round one loop.
function circuitVisual(doc, bundle) {
  const names = Array.isArray(doc.components) ? doc.components
    : Array.from({ length: Number(doc.components) || 0 }, (_, i) => `part ${i + 1}`);
  const n = Math.max(names.length, 1);
  const w = Math.max(360, n * 110), y1 = 40, y2 = 150;
  const shapes = [s('rect', { class: 'paper', x: 0, y: 0, width: w, height: 190 }),
    s('polyline', { class: 'wire', points: `30,${y1} ${w - 30},${y1} ${w - 30},${y2} 30,${y2} 30,${y1}` })];
  names.forEach((name, i) => {
    const x = 30 + ((i + 0.5) * (w - 60)) / n;
    const source = /^[VI]/i.test(name);
    shapes.push(source
      ? s('circle', { class: 'part', cx: x, cy: y1, r: 16 })
      : s('rect', { class: 'part', x: x - 26, y: y1 - 10, width: 52, height: 20, rx: 3 }));
    shapes.push(s('text', { class: 'part-label', x, y: y1 + 38, 'text-anchor': 'middle' }, name));
  });
  shapes.push(s('text', { class: 'part-label', x: w / 2, y: y2 + 26, 'text-anchor': 'middle' }, 'return path'));
  const lines = (bundle?.answer.text ?? '').split(/[;\n]/).map((l) => l.trim()).filter((l) => l.includes('='));
  return figure(`Circuit: ${names.join(', ')}`,
    s('svg', { class: 'drawing circuit', viewBox: `0 0 ${w} 190`, role: 'img', 'aria-label': `Circuit with ${names.length} components`, 'data-shapes': names.length, style: `max-width:${w}px;min-width:${Math.ceil((w * 11) / 13) + 2}px` }, shapes),
    lines.length ? table(lines.map((l) => { const [k, ...v] = l.split('='); return { quantity: k.trim(), value: v.join('=').trim() }; })) : null);
}

function trajectoryVisual(doc) {
  return figure(doc.label ?? 'Trajectory', lineChart({ main: { label: doc.label ?? 'y(x)', points: doc.points }, axes: chartAxes(doc.label, null) }));
}

const axisTitle = (axis) => (axis ? `${axis.title} (${axis.unit})` : undefined);

// A chart that says what is drawn ("plot": caption, axes, and the series as drawn where they
// differ from its data) is drawn as it says; one without it is titled from its label.
function signalVisual(doc) {
  const plot = doc.plot;
  const axes = plot
    ? { x: axisTitle(plot.x), y: axisTitle(plot.y), y2: axisTitle(plot.y2), logX: plot.x?.scale === 'log10' }
    : chartAxes(doc.label, doc.secondary_label, { xLabel: doc.x_label, unitless: 'signal units' });
  const points = plot?.points ?? doc.points;
  const secondary = plot?.secondary_points ?? doc.secondary_points;
  const floor = plot?.y?.floor;
  const chart = lineChart({
    main: { label: axes.y, points },
    second: secondary ? { label: axes.y2, points: secondary } : undefined,
    axes, logX: axes.logX, floor,
  });
  const below = Number.isFinite(floor) && (points ?? []).some((p) => Array.isArray(p) && p[1] < floor);
  return figure(plot?.caption ?? doc.label, chart,
    below ? h('p', { class: 'muted chart-note' }, `Values below ${formatNumber(floor)} ${plot.y.unit} are drawn at ${formatNumber(floor)} ${plot.y.unit}.`) : null,
    extras(doc, ['kind', 'label', 'plot', 'points', 'secondary_label', 'secondary_points']));
}

// Data members that are not drawn: tables for lists of rows, a key/value list for the rest.
function extras(doc, drawn) {
  const rest = Object.entries(doc).filter(([k]) => !drawn.includes(k));
  if (!rest.length) return null;
  const lists = rest.filter(([, v]) => Array.isArray(v) && v.length && typeof v[0] === 'object');
  const plain = rest.filter(([, v]) => !(Array.isArray(v) && v.length && typeof v[0] === 'object'));
  return h('details', { class: 'data' }, h('summary', {}, 'Data'),
    plain.length ? h('dl', { class: 'kv' }, plain.map(([k, v]) => [h('dt', {}, k), h('dd', {}, clip(show(v)))])) : null,
    lists.map(([k, v]) => table(v, k)));
}
const clip = (text) => (text.length > 600 ? `${text.slice(0, 600)} …` : text);

// What a network document shows: a transient run, or a steady state with or without a study.
function networkCaption(doc) {
  if (doc.analysis === 'transient') return doc.label ?? 'Transient response';
  const study = doc.equivalent ? 'Port equivalent' : doc.contributions ? 'Superposition of the sources'
    : doc.sensitivities ? 'Component sensitivities' : 'Node voltages and branch currents';
  const state = { dc: 'DC operating point', ac: 'AC steady state, RMS phasors' }[doc.analysis];
  return state ? `${study} — ${state}` : study;
}

const networkTables = {
  nodes: ['Node voltages (V)', ['node', 'voltage']],
  branches: ['Branches: voltage (V), current (A), power absorbed (W)', ['component', 'type', 'positive', 'negative', 'voltage', 'current', 'power']],
  contributions: ['Contribution of each source', ['source', 'observed_voltage']],
  sensitivities: ['Sensitivity of the observed voltage', ['component', 'parameter']],
  rows: ['Rows', []], sources: ['Sources', []], components: ['Components', []],
};

function networkVisual(doc) {
  const points = Array.isArray(doc.points) ? doc.points : [];
  const polar = doc.analysis === 'ac';
  const axes = chartAxes(doc.label, doc.secondary_label, { xLabel: doc.x_label ?? (doc.analysis === 'transient' ? 'seconds' : undefined) });
  if (doc.analysis === 'transient') axes.y = axes.y.replace(/^Transient o/, 'O');
  const equivalent = doc.equivalent && typeof doc.equivalent === 'object'
    ? table(Object.entries(doc.equivalent).map(([quantity, value]) => ({ quantity, value })), 'Port equivalent', { polar }) : null;
  return figure(networkCaption(doc),
    points.length ? lineChart({
      main: { label: axes.y, points },
      second: doc.secondary_points ? { label: axes.y2, points: doc.secondary_points } : undefined,
      axes, logX: axes.logX,
    }) : null,
    equivalent,
    Object.entries(networkTables).map(([k, [caption, order]]) =>
      (Array.isArray(doc[k]) && doc[k].length ? table(doc[k], caption, { order, polar }) : null)),
    extras(doc, ['kind', 'label', 'analysis', 'equivalent', 'points', 'secondary_points', 'secondary_label', ...Object.keys(networkTables)]));
}

function stateMachineVisual(doc) {
  const transitions = { order: ['state', 'input', 'next', 'output'] };
  return figure('State machine',
    doc.drawing ? drawing(doc.drawing) : null,
    table(doc.groups, 'Reduced states', { order: ['group', 'members', 'encoding'] }),
    table(doc.table, 'Reduced transition table', transitions),
    table(doc.original_table, 'Supplied transition table', transitions),
    table(doc.trace, 'Simulation trace', { order: ['step', 'from', 'input', 'to', 'output'] }),
    table(doc.equations, 'D flip-flop equations', { order: ['name', 'expression', 'variables'] }),
    doc.unreachable?.length ? h('p', {}, `Unreachable states: ${doc.unreachable.join(', ')}`) : null);
}

const renderers = {
  trajectory: trajectoryVisual,
  signal: signalVisual,
  matrix: matrixVisual,
  truth_table: truthTableVisual,
  kmap: kmapVisual,
  circuit: circuitVisual,
  network: networkVisual,
  drawing: (doc) => figure(doc.title, drawing(doc)),
  state_machine: stateMachineVisual,
};

export function renderVisual(doc, bundle) {
  const render = renderers[doc?.kind];
  if (!render) return figure(`Picture of kind ${doc?.kind ?? 'unknown'}`, h('pre', {}, JSON.stringify(doc, null, 2)));
  return render(doc, bundle);
}
