// The question box: identify the question, show how it was read, confirm where needed, then solve.
import { h, running, errorBox } from './ui.js';
import * as api from './api.js';
import { renderBundle } from './bundle.js';

export function askView(root) {
  const question = h('textarea', { id: 'question', rows: 3, spellcheck: false, placeholder: 'e.g. solve 2x + 3 = 11, or differentiate x^3 + 2x' });
  const reading = h('div', { class: 'reading', 'aria-live': 'polite' });
  const result = h('div', { class: 'result', 'aria-live': 'polite' });

  async function solveWith(request) {
    const bundle = await running(result, () => api.solve(request), 'Solving…');
    if (bundle) result.replaceChildren(renderBundle(bundle));
  }

  async function submit(event) {
    event.preventDefault();
    const text = question.value.trim();
    result.replaceChildren();
    if (!text) {
      reading.replaceChildren(errorBox('Type a question first.'));
      return;
    }
    const doc = await running(reading, () => api.identify(text), 'Reading the question…');
    if (!doc) return;
    const candidate = doc.candidates?.[0];
    const summary = h('div', { class: `identification ${doc.status}` },
      h('h3', {}, doc.status === 'identified' ? 'Read as' : 'Please confirm'),
      candidate ? h('p', {}, h('strong', {}, `${candidate.domain} · ${candidate.topic}`), ' with input ', h('code', {}, candidate.input)) : null,
      h('p', { class: 'muted' }, doc.reason, doc.confidence ? ` (confidence: ${doc.confidence})` : ''));
    reading.replaceChildren(summary);
    if (doc.status === 'identified') {
      await solveWith({ domain: 'auto', topic: 'auto', input: text, mode: 'auto' });
    } else if (candidate) {
      summary.append(h('div', { class: 'actions' },
        h('button', { type: 'button', onclick: () => solveWith({ ...candidate, mode: 'manual' }) }, `Solve as ${candidate.topic}`),
        h('button', { type: 'button', class: 'secondary', onclick: () => question.focus() }, 'Rephrase the question')));
    } else {
      summary.append(h('p', {}, 'The question could not be matched to a problem type. Rephrase it, or pick a topic under “Topics and forms”.'));
    }
  }

  root.append(
    h('h2', {}, 'Ask a question'),
    h('form', { class: 'ask', onsubmit: submit },
      h('label', { for: 'question' }, 'Your question'),
      question,
      h('div', { class: 'actions' }, h('button', { type: 'submit' }, 'Solve'))),
    reading, result);
  question.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) e.target.form.requestSubmit();
  });
}
