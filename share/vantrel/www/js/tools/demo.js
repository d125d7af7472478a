// Demo comparison: solve a catalog topic and compare with an expected answer and verification.
import { h, field, running, runArea, table } from '../ui.js';
import * as api from '../api.js';
import { topics } from '../catalog.js';

const words = ['verified_exact', 'verified_exhaustive', 'verified_numerical', 'not_verified', 'verification_failed'];

export const demoTool = {
  id: 'demo',
  title: 'Demo comparison',
  about: 'Check the solver against expected answers: one record, or a batch of cases of one topic.',
  build(root) {
    const topic = h('select', { id: 'demo-topic' });
    const input = field({ id: 'demo-input', label: 'Input', value: '' });
    const expected = field({ id: 'demo-expected', label: 'Expected answer (compared exactly)', value: '' });
    const verification = field({ id: 'demo-verification', label: 'Expected verification', type: 'select', options: words, value: words[2] });
    const batch = field({ id: 'demo-batch', label: 'Batch cases (one per line: input | expected answer | expected verification)', type: 'textarea', rows: 4, value: '' });
    const area = runArea('result');
    let rows = [];
    const chosen = () => rows[Number(topic.value)];

    function verdict(doc) {
      return h('div', { class: 'card' },
        h('p', {}, h('span', { class: `badge ${doc.matches ? 'good' : 'bad'}` }, doc.matches ? 'Matches' : 'Does not match')),
        table([{ '': 'expected', answer: doc.expected_answer, verification: doc.expected_verification },
          { '': 'actual', answer: doc.actual_answer, verification: doc.actual_verification, status: doc.actual_status }]),
        h('p', { class: 'muted' }, `Engine time ${Number(doc.engine_duration_ms).toFixed(2)} ms`));
    }

    async function compare(event) {
      event.preventDefault();
      const row = chosen();
      const record = { domain: row.domain, topic: row.topic, input: input.input.value, expected_answer: expected.input.value, expected_verification: verification.input.value };
      const run = area.start();
      const doc = await run.step('result', () => api.workbenchDocument('demo_compare', JSON.stringify(record)), 'Comparing…');
      if (doc) run.show('result', verdict(doc));
    }

    async function runBatch() {
      const row = chosen();
      const cases = batch.input.value.split('\n').map((l) => l.trim()).filter(Boolean).map((line, index) => {
        const [i, a = '', v = 'verified_numerical'] = line.split('|').map((p) => p.trim());
        return { index, input: i, expected_answer: a, expected_verification: v };
      });
      const run = area.start();
      const doc = await run.step('result', () => api.workbenchDocument('demo_batch', JSON.stringify({ domain: row.domain, topic: row.topic, cases })), 'Running the batch…');
      if (!doc) return;
      run.show('result', h('div', { class: 'card' },
        h('p', {}, h('span', { class: `badge ${doc.matched === doc.tested ? 'good' : 'bad'}` }, `${doc.matched} of ${doc.tested} match`)),
        table(doc.results.map((r) => ({ index: r.index, input: r.input, matches: r.matches ? 'yes' : 'no', expected: r.expected_answer, actual: r.actual_answer, verification: r.actual_verification })))));
    }

    function fillExample() {
      const row = chosen();
      if (!row) return;
      input.input.value = row.example;
      expected.input.value = '';
      batch.input.value = `${row.example} |  | verified_numerical`;
    }

    root.append(h('form', { class: 'card', onsubmit: compare, 'aria-label': 'Demo comparison' },
      h('div', { class: 'field' }, h('label', { for: 'demo-topic' }, 'Topic'), topic),
      input.wrap, expected.wrap, verification.wrap,
      h('div', { class: 'actions' }, h('button', { type: 'submit' }, 'Compare')),
      batch.wrap,
      h('div', { class: 'actions' }, h('button', { type: 'button', onclick: runBatch }, 'Run batch'))), ...area.nodes);

    running(area.slots.result, topics, 'Loading the catalog…').then((list) => {
      if (!list) return;
      rows = list;
      topic.replaceChildren(...rows.map((r, i) => h('option', { value: i }, `${r.domain} · ${r.title}`)));
      topic.addEventListener('change', fillExample);
      fillExample();
    });
  },
};
