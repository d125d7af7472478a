// The question box: identify the question, show how it was read, confirm where needed, then solve.
import { h, running, errorBox } from './ui.js';
import * as api from './api.js';
import { topics } from './catalog.js';
import { renderBundle } from './bundle.js';

// One question per domain, each of which the interpreter reads and the solver answers.
const examples = [
  ['Algebra', 'solve 2x + 3 = 11'],
  ['Calculus', 'differentiate x^3 + 2x'],
  ['Linear algebra', 'rref 1,2,5;3,4,11'],
  ['Differential equations', 'euler 1 1 0.1 10'],
  ['Logic', 'truth table A & !B | C'],
  ['Circuits', 'voltage divider 12 1000 2000'],
  ['Units', 'convert 2.2 kOhm to Ohm'],
  ['Programming', 'int x=4; x += 9;'],
];

// The example of a catalog row as a question that the question box reads as that same topic and
// input: the example itself, or it after the topic's title, the title's first word or the topic's
// name, whichever the reader identifies so; null when none is.
async function exampleQuestion(row) {
  const title = row.title.toLowerCase();
  const texts = [...new Set([row.example, `${title} ${row.example}`, `${title.split(/\s/)[0]} ${row.example}`,
    `${row.topic.replace(/_/g, ' ')} ${row.example}`])];
  for (const text of texts) {
    const doc = await api.identify(text).catch(() => null);
    const reading = doc?.status === 'identified' ? doc.candidates?.[0] : null;
    if (reading && reading.domain === row.domain && reading.topic === row.topic && reading.input === row.example) return text;
  }
  return null;
}

// Whether the solver answers a candidate reading; its error message when it does not.
async function trial(candidate) {
  try {
    const bundle = await api.solve({ ...candidate, mode: 'manual' });
    return bundle.status === 'error' ? (bundle.answer?.text ?? 'error') : null;
  } catch (error) {
    return error.message;
  }
}

export function askView(root) {
  const question = h('textarea', { id: 'question', rows: 3, spellcheck: false, placeholder: 'e.g. solve 2x + 3 = 11, or differentiate x^3 + 2x' });
  const reading = h('div', { class: 'reading', 'aria-live': 'polite' });
  const result = h('div', { class: 'result', 'aria-live': 'polite' });
  const form = h('form', { class: 'ask', onsubmit: submit },
    h('label', { for: 'question' }, 'Your question'),
    question,
    h('div', { class: 'actions' }, h('button', { type: 'submit' }, 'Solve')));
  // An example written into the box in the topic's own syntax, which the box alone would read
  // otherwise: while the box holds it unchanged, it is solved as that topic.
  let pinned = null;
  const pin = h('p', { class: 'muted pin', hidden: true });
  question.after(pin);
  function setPin(value) {
    pinned = value;
    pin.hidden = !value;
    pin.textContent = value ? `Solved as ${value.domain} · ${value.topic} while the question reads as written here.` : '';
  }
  question.addEventListener('input', () => { if (pinned && question.value.trim() !== pinned.input) setPin(null); });

  async function solveWith(request) {
    const bundle = await running(result, () => api.solve(request), 'Solving…');
    if (bundle) result.replaceChildren(renderBundle(bundle));
  }

  function askExample(text) {
    setPin(null);
    question.value = text;
    form.requestSubmit();
  }

  // A read question: what it was read as (shown in place of any earlier reading).
  function readAs(candidate, note) {
    return h('div', { class: 'identification identified' }, h('h3', {}, 'Read as'),
      h('p', {}, h('strong', {}, `${candidate.domain} · ${candidate.topic}`), ' with input ', h('code', {}, candidate.input)),
      note ? h('p', { class: 'muted' }, note) : null);
  }

  // Solves a catalog example and writes into the box a question that means what was solved.
  async function solveExample(row) {
    const candidate = { domain: row.domain, topic: row.topic, input: row.example };
    const text = await exampleQuestion(row);
    question.value = text ?? row.example;
    setPin(text ? null : candidate);
    reading.replaceChildren(readAs(candidate, `The example of ${row.title}.`));
    await solveWith({ ...candidate, mode: 'manual' });
  }

  // The reading failed: say so, give its reason, and offer the topic's own example to solve.
  async function unreadable(summary, candidate, reason) {
    const row = (await topics().catch(() => [])).find((r) => r.domain === candidate.domain && r.topic === candidate.topic);
    const kind = row ? `${row.title} (${candidate.domain} · ${candidate.topic})` : `${candidate.domain} · ${candidate.topic}`;
    summary.replaceChildren(h('h3', {}, 'The question could not be read'),
      h('p', {}, `It looks like a question of the kind ${kind}, but it could not be read as one:`),
      errorBox(reason),
      row ? h('div', { class: 'examples' }, h('p', {}, 'An example of that kind, in the form the solver reads:'),
        h('button', {
          type: 'button', class: 'secondary example',
          onclick: () => solveExample(row),
        }, row.example)) : null,
      h('p', { class: 'muted' }, 'Rephrase the question, try one of the examples above, or pick the topic under “Topics and forms”.'));
  }

  async function submit(event) {
    event.preventDefault();
    const text = question.value.trim();
    result.replaceChildren();
    if (!text) {
      reading.replaceChildren(errorBox('Type a question first.'));
      return;
    }
    if (pinned && text === pinned.input) {
      reading.replaceChildren(readAs(pinned, 'The example chosen above, in its topic’s own syntax.'));
      await solveWith({ ...pinned, mode: 'manual' });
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
      const failure = await trial(candidate);
      if (failure) return unreadable(summary, candidate, doc.reason || failure);
      summary.append(h('div', { class: 'actions' },
        h('button', { type: 'button', onclick: () => solveWith({ ...candidate, mode: 'manual' }) }, `Solve as ${candidate.topic}`),
        h('button', { type: 'button', class: 'secondary', onclick: () => question.focus() }, 'Rephrase the question')));
    } else {
      summary.replaceChildren(h('h3', {}, 'The question could not be read'), errorBox(doc.reason || 'No problem type matches it.'),
        h('p', {}, 'Rephrase it, try one of the examples above, or pick a topic under “Topics and forms”.'));
    }
  }

  root.append(
    h('h2', {}, 'Ask a question'),
    form,
    h('section', { class: 'examples', 'aria-label': 'Example questions' },
      h('h3', {}, 'Examples you can ask'),
      h('ul', { class: 'example-list' }, examples.map(([domain, text]) => h('li', {},
        h('span', { class: 'muted' }, `${domain}: `),
        h('button', { type: 'button', class: 'example', onclick: () => askExample(text) }, text))))),
    reading, result);
  question.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) e.target.form.requestSubmit();
  });
}
