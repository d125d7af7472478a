// Grid circuit editor: place parts, draw wires and grounds on the grid, read the netlist, analyse it.
import { h, s, field, running, runArea, table, errorBox, fill } from '../ui.js';
import * as api from '../api.js';
import { drawing, placeBeside } from '../drawing.js';
import { complexText, phasorText } from '../numbers.js';
import { runBundle, shared, sendCircuit } from './common.js';

const partNames = { R: 'Resistor', C: 'Capacitor', L: 'Inductor', V: 'Voltage source', I: 'Current source' };
const defaults = { R: '1k', C: '1u', L: '10m', V: '5', I: '1m' };

export const circuitTool = {
  id: 'circuit',
  title: 'Circuit editor',
  about: 'Choose what a click on the grid does and which part it places, click grid points to build the circuit, then analyse it: each node’s voltage is written on the drawing.',
  build(root) {
    let doc = null;
    let wireStart = null;
    let analysed = null; // the bundle of the latest analysis of the netlist drawn
    const mode = h('select', { id: 'ce-mode' },
      ['place', 'wire', 'ground', 'delete'].map((m) => h('option', { value: m }, {
        place: 'Place a part', wire: 'Draw a wire (two clicks)', ground: 'Add or remove a ground', delete: 'Delete the part clicked',
      }[m])));
    const type = { input: h('select', { id: 'ce-type' }, Object.entries(partNames).map(([k, n]) => h('option', { value: k }, `${n} (${k})`))) };
    type.wrap = h('div', { class: 'field' }, h('label', { for: 'ce-type' }, 'Part'), type.input);
    const name = field({ id: 'ce-name', label: 'Name', value: 'R3' });
    const value = field({ id: 'ce-value', label: 'Value (SI prefix allowed)', value: '1k' });
    const rotation = field({ id: 'ce-rotation', label: 'Orientation', type: 'select', options: ['horizontal', 'vertical'], value: 'horizontal' });
    const px = field({ id: 'ce-x', label: 'Grid x (0–24)', value: '8', type: 'number' });
    const py = field({ id: 'ce-y', label: 'Grid y (0–18)', value: '14', type: 'number' });
    const qx = field({ id: 'ce-x2', label: 'Wire end x', value: '', type: 'number' });
    const qy = field({ id: 'ce-y2', label: 'Wire end y', value: '', type: 'number' });
    const preset = field({ id: 'ce-preset', label: 'Preset', type: 'select', options: ['divider', 'rc', 'rlc'], value: 'divider' });
    const analysis = field({ id: 'ce-analysis', label: 'Analysis', type: 'select', options: ['dc', 'ac', 'transient'], value: 'dc' });
    const canvas = h('div', { class: 'canvas' });
    const info = h('div', { class: 'circuit-info' });
    // Edits report in `message`; an analysis's run clears that, its result and the voltages it
    // wrote on the drawing.
    const area = runArea('message', 'result');
    const { message } = area.slots;

    type.input.addEventListener('change', () => {
      value.input.value = defaults[type.input.value];
      name.input.value = freeName(type.input.value);
    });
    // Choosing a part means placing it next.
    for (const control of [type.input, value.input, rotation.input]) control.addEventListener('change', () => { mode.value = 'place'; });

    function freeName(letter) {
      const used = new Set((doc?.state.components ?? []).map((c) => c.id));
      let i = 1;
      while (used.has(`${letter}${i}`)) ++i;
      return `${letter}${i}`;
    }

    async function edit(action) {
      const answer = await running(message, () => api.workbenchDocument('circuit_editor', doc ? JSON.stringify(doc.state) : '', action ? JSON.stringify(action) : ''), 'Updating the circuit…');
      if (!answer) return;
      // An analysis of another netlist is no longer this circuit's result.
      if (doc && answer.input !== doc.input) newRun();
      doc = answer;
      shared.circuit = { netlist: doc.input, nodes: [...new Set(doc.nodes.map((n) => n.node))].filter((n) => n !== '0').sort() };
      name.input.value = freeName(type.input.value);
      draw();
    }

    const point = (x, y) => [Number(x), Number(y)];
    const place = () => edit({
      action: 'place',
      component: { id: name.input.value.trim(), type: type.input.value, value: value.input.value.trim(), x: Number(px.input.value), y: Number(py.input.value), rotation: rotation.input.value === 'vertical' ? 1 : 0 },
    });
    const wire = () => edit({ action: 'wire', a: point(px.input.value, py.input.value), b: point(qx.input.value, qy.input.value) });
    const ground = () => edit({ action: 'ground', position: point(px.input.value, py.input.value) });

    function partAt(x, y) {
      return doc.state.components.find((c) => {
        const [bx, by] = c.rotation === 1 ? [c.x, c.y + 4] : [c.x + 4, c.y];
        return x >= Math.min(c.x, bx) - 1 && x <= Math.max(c.x, bx) + 1 && y >= Math.min(c.y, by) - 1 && y <= Math.max(c.y, by) + 1;
      });
    }

    function clicked(event) {
      const svg = event.currentTarget;
      const m = svg.getScreenCTM();
      if (!m) return;
      const p = new DOMPoint(event.clientX, event.clientY).matrixTransform(m.inverse());
      const g = doc.grid ?? { spacing: 32, margin: 24, width: 24, height: 18 };
      const x = Math.min(g.width, Math.max(0, Math.round((p.x - g.margin) / g.spacing)));
      const y = Math.min(g.height, Math.max(0, Math.round((p.y - g.margin) / g.spacing)));
      const how = mode.value;
      if (how === 'wire') {
        if (!wireStart) {
          wireStart = [x, y];
          px.input.value = x; py.input.value = y; qx.input.value = ''; qy.input.value = '';
          message.replaceChildren(h('p', { role: 'status' }, `Wire starts at (${x}, ${y}); click its end.`));
          return;
        }
        qx.input.value = x; qy.input.value = y;
        wireStart = null;
        wire();
        return;
      }
      px.input.value = x; py.input.value = y;
      if (how === 'place') place();
      else if (how === 'ground') ground();
      else if (how === 'delete') {
        const part = partAt(x, y);
        if (part) edit({ action: 'delete', id: part.id });
        else message.replaceChildren(errorBox(`No part at (${x}, ${y}).`));
      }
    }

    // Writes each node's DC voltage or AC phasor on the drawing beside one of the node's points,
    // clear of every other text there, in place of those of any earlier analysis.
    function showVoltages(bundle) {
      const svg = canvas.querySelector('svg');
      svg?.querySelector('g.node-voltages')?.remove();
      if (!svg || !bundle?.visual || bundle.status === 'error') return;
      const chart = JSON.parse(bundle.visual);
      if (chart.analysis === 'transient') return; // a run has no one voltage per node
      const g = doc.grid ?? { spacing: 32, margin: 24 };
      const ac = chart.analysis === 'ac';
      const group = s('g', { class: 'node-voltages', 'aria-label': 'Node voltages' });
      svg.append(group);
      for (const { node, voltage } of chart.nodes ?? []) {
        const points = doc.nodes.filter((n) => n.node === node).map((n) => n.position.map((v) => g.margin + g.spacing * v));
        if (!points.length || !voltage) continue;
        const label = s('text', { class: 'node-voltage', 'font-size': 13, 'dominant-baseline': 'middle' }, `${node}: ${ac ? phasorText(voltage) : complexText(voltage)} V`);
        group.append(label);
        placeBeside(svg, label, points);
      }
    }

    function newRun() {
      canvas.querySelector('svg g.node-voltages')?.remove();
      analysed = null;
      return area.start();
    }

    async function analyse() {
      const run = newRun();
      const bundle = await runBundle(run, 'result', 'network', doc.input, JSON.stringify({ analysis: analysis.input.value }), 'Analysing…');
      // A run replaced by an edit of the circuit is of a circuit no longer drawn: nothing shows.
      if (!run.current()) return;
      analysed = bundle;
      showVoltages(analysed);
    }

    function draw() {
      const svg = drawing(doc.drawing);
      svg.classList.add('editable');
      svg.addEventListener('click', clicked);
      canvas.replaceChildren(svg);
      showVoltages(analysed);
      const parts = doc.state.components;
      const wires = doc.state.wires;
      fill(info,
        h('h4', {}, 'Netlist'), h('pre', { class: 'netlist' }, doc.input),
        doc.warnings.length ? h('ul', { class: 'warnings' }, doc.warnings.map((w) => h('li', {}, w))) : null,
        table(doc.nodes.map((n) => ({ node: n.node, position: `(${n.position.join(', ')})` })), 'Nodes'),
        h('div', { class: 'actions' },
          parts.length ? h('select', { id: 'ce-delete-part', 'aria-label': 'Part to delete' }, parts.map((p) => h('option', { value: p.id }, `${p.id} (${p.type} ${p.value})`))) : null,
          parts.length ? h('button', { type: 'button', class: 'secondary', onclick: () => edit({ action: 'delete', id: root.querySelector('#ce-delete-part').value }) }, 'Delete part') : null,
          wires.length ? h('select', { id: 'ce-delete-wire', 'aria-label': 'Wire to delete' }, wires.map((w, i) => h('option', { value: i }, `wire ${i}: (${w.a}) – (${w.b})`))) : null,
          wires.length ? h('button', { type: 'button', class: 'secondary', onclick: () => edit({ action: 'delete_wire', wire: Number(root.querySelector('#ce-delete-wire').value) }) }, 'Delete wire') : null));
    }

    root.append(
      h('div', { class: 'toolbar' },
        h('div', { class: 'field' }, h('label', { for: 'ce-mode' }, 'A click on the grid will'), mode),
        preset.wrap,
        h('button', { type: 'button', class: 'secondary', onclick: () => edit({ action: 'preset', preset: preset.input.value }) }, 'Load preset'),
        h('button', { type: 'button', class: 'secondary', onclick: () => edit({ action: 'preset', preset: 'empty' }) }, 'Clear')),
      h('div', { class: 'editor' }, canvas,
        h('aside', { class: 'palette card', 'aria-label': 'Part to place' }, h('h4', {}, 'Part to place'), type.wrap, value.wrap, rotation.wrap, name.wrap)),
      h('details', { class: 'card' }, h('summary', {}, 'Edit with the keyboard'),
        h('div', { class: 'grid-fields' }, px.wrap, py.wrap, qx.wrap, qy.wrap),
        h('div', { class: 'actions' },
          h('button', { type: 'button', onclick: place }, 'Place part at x, y'),
          h('button', { type: 'button', onclick: wire }, 'Wire from x, y to end'),
          h('button', { type: 'button', onclick: ground }, 'Toggle ground at x, y'))),
      message,
      info,
      h('div', { class: 'toolbar' }, analysis.wrap,
        h('button', { type: 'button', onclick: analyse }, 'Analyse this circuit'),
        h('a', { class: 'button secondary', href: '#tools/studies', onclick: () => sendCircuit('studies', shared.circuit) }, 'Run a study on it')),
      area.slots.result);
    edit(null);
  },
};
