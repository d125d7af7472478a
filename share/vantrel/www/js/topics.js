// Catalog browser and guided forms. Forms are built from the workbench's form documents.
import { h, field, running, runArea, fill } from './ui.js';
import * as api from './api.js';
import { topics } from './catalog.js';
import { renderBundle } from './bundle.js';
import { plainNumber, shortNumbers } from './numbers.js';

export function topicsView(root) {
  const domainSelect = h('select', { id: 'topic-domain' });
  const topicSelect = h('select', { id: 'topic-topic' });
  const info = h('div', { class: 'topic-info' });
  const formArea = h('div', { class: 'form-area' });
  // One run's result: the input sent to the solver (or why none was), then its answer.
  const area = runArea('status', 'result');
  let rows = [];

  root.append(h('h2', {}, 'Topics and guided forms'),
    h('div', { class: 'pickers' },
      h('div', { class: 'field' }, h('label', { for: 'topic-domain' }, 'Domain'), domainSelect),
      h('div', { class: 'field' }, h('label', { for: 'topic-topic' }, 'Topic'), topicSelect)),
    info, formArea, ...area.nodes);

  const current = () => rows.find((r) => r.domain === domainSelect.value && r.topic === topicSelect.value);

  function fillTopics() {
    topicSelect.replaceChildren(...rows.filter((r) => r.domain === domainSelect.value)
      .map((r) => h('option', { value: r.topic }, `${r.title} (${r.topic})`)));
    showTopic();
  }

  async function solve(run, request) {
    const bundle = await run.step('result', () => api.solve(request), 'Solving…');
    if (bundle) run.show('result', renderBundle(bundle));
  }

  async function showTopic() {
    const row = current();
    area.start();
    if (!row) return;
    info.replaceChildren(h('h3', {}, row.title),
      h('p', {}, row.scope),
      h('p', { class: 'muted' }, 'Text syntax: ', h('code', {}, row.syntax)));
    const schema = await running(formArea, () => api.workbenchDocument('schema', JSON.stringify({ domain: row.domain, topic: row.topic })), 'Loading the form…');
    if (!schema) return;
    formArea.replaceChildren(guidedForm(row, schema), textForm(row));
  }

  function guidedForm(row, schema) {
    const body = h('div', { class: 'form-body' });
    let collect = () => ({});
    if (schema.kind === 'kmap' || schema.kind === 'circuit') {
      const tool = schema.kind === 'kmap' ? 'kmap' : 'circuit';
      return h('section', { class: 'card' }, h('h3', {}, 'Guided form'),
        h('p', {}, `This topic is entered in the ${tool === 'kmap' ? 'K-map editor' : 'circuit editor'}.`),
        h('a', { class: 'button', href: `#tools/${tool}` }, `Open the ${tool === 'kmap' ? 'K-map editor' : 'circuit editor'}`));
    }
    if (schema.kind === 'matrix') {
      const editors = (schema.matrices ?? [[['0']]]).map((m, i, all) => matrixEditor(m, all.length > 1 ? `Matrix ${'AB'[i] ?? i + 1}` : 'Matrix', schema));
      body.append(...editors.map((e) => e.node));
      collect = () => ({ matrices: editors.map((e) => e.value()) });
    } else {
      const inputs = schema.fields.map((f) => {
        const { wrap, input } = field({ id: `g-${row.topic}-${f.id}`, label: f.label, value: f.value, type: f.options?.length ? 'select' : f.type, options: f.options });
        body.append(wrap);
        return [f.id, input, f.type === 'number'];
      });
      // Number fields take the netlist's engineering suffixes too (10k, 4.7u): written out here.
      collect = () => ({ values: Object.fromEntries(inputs.map(([id, input, numeric]) => [id, numeric ? plainNumber(input.value) : input.value])) });
    }
    async function submit(event) {
      event.preventDefault();
      const run = area.start();
      const request = { domain: row.domain, topic: row.topic, ...collect() };
      const answer = await run.step('status', () => api.workbenchDocument('guided_input', JSON.stringify(request)), 'Preparing the input…');
      if (!answer) return;
      const input = shortNumbers(answer.input);
      run.show('status', h('p', { class: 'muted' }, 'Input sent to the solver: ', h('code', {}, input)));
      await solve(run, { domain: answer.domain, topic: answer.topic, input, mode: answer.mode ?? 'manual' });
    }
    return h('form', { class: 'card guided', onsubmit: submit, 'aria-label': 'Guided form' },
      h('h3', {}, 'Guided form'),
      schema.note ? h('p', { class: 'note' }, schema.note) : null,
      body,
      h('div', { class: 'actions' }, h('button', { type: 'submit' }, 'Solve with the form')));
  }

  function textForm(row) {
    const { wrap, input } = field({ id: `t-${row.topic}`, label: 'Input text', value: row.example, type: 'textarea', rows: 2 });
    return h('details', { class: 'card' }, h('summary', {}, 'Advanced: type the input text'),
      h('form', {
        onsubmit: (e) => { e.preventDefault(); solve(area.start(), { domain: row.domain, topic: row.topic, input: input.value, mode: 'manual' }); },
      }, wrap, h('div', { class: 'actions' }, h('button', { type: 'submit' }, 'Solve this text'))));
  }

  running(formArea, topics, 'Loading the catalog…').then((list) => {
    if (!list) return;
    rows = list;
    const domains = [...new Set(rows.map((r) => r.domain))];
    domainSelect.replaceChildren(...domains.map((d) => h('option', { value: d }, d.replace(/_/g, ' '))));
    domainSelect.addEventListener('change', fillTopics);
    topicSelect.addEventListener('change', showTopic);
    fillTopics();
  });
}

// A grid of cell inputs with buttons to add and remove rows and columns.
function matrixEditor(initial, label, schema) {
  let cells = initial.map((r) => [...r]);
  const node = h('fieldset', { class: 'matrix-editor' });
  const fixed = schema.fixed_size > 0;
  function sync() {
    node.querySelectorAll('input[data-r]').forEach((i) => { cells[i.dataset.r][i.dataset.c] = i.value; });
  }
  function resize(dr, dc) {
    sync();
    const rows = Math.max(1, cells.length + dr);
    const cols = Math.max(1, (cells[0]?.length ?? 1) + dc);
    cells = Array.from({ length: rows }, (_, r) => Array.from({ length: cols }, (_, c) => cells[r]?.[c] ?? '0'));
    if (schema.square && dr !== 0 && dc === 0) cells = cells.map((r) => Array.from({ length: rows }, (_, c) => r[c] ?? '0'));
    draw();
  }
  function draw() {
    const grid = h('table', { class: 'matrix-input' }, h('tbody', {}, cells.map((r, ri) => h('tr', {}, r.map((v, ci) => {
      const input = h('input', { type: 'text', inputmode: 'decimal', 'data-r': ri, 'data-c': ci, 'aria-label': `${label} row ${ri + 1} column ${ci + 1}`, size: 5 });
      input.value = v;
      return h('td', {}, input);
    })))));
    const buttons = fixed ? null : h('div', { class: 'actions' },
      h('button', { type: 'button', class: 'small', onclick: () => resize(1, 0) }, schema.square ? 'Larger' : 'Add row'),
      h('button', { type: 'button', class: 'small', onclick: () => resize(-1, 0) }, schema.square ? 'Smaller' : 'Remove row'),
      schema.square ? null : h('button', { type: 'button', class: 'small', onclick: () => resize(0, 1) }, 'Add column'),
      schema.square ? null : h('button', { type: 'button', class: 'small', onclick: () => resize(0, -1) }, 'Remove column'));
    fill(node, h('legend', {}, label + (schema.augmented ? ' (last column is the right-hand side)' : '')), h('div', { class: 'scroll' }, grid), buttons);
  }
  draw();
  return { node, value: () => { sync(); return cells.map((r) => [...r]); } };
}
