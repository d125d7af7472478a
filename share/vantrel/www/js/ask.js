// The question box: identify the question, show how it was read, confirm where needed, then solve.
import { h, runArea, errorBox } from './ui.js';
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
  // The reading of the question and the solver's answer make up one run's result.
  const area = runArea('reading', 'result');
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

  async function solveWith(run, request) {
    const bundle = await run.step('result', () => api.solve(request), 'Solving…');
    if (bundle) run.show('result', renderBundle(bundle));
    return bundle;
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

  // Solves a catalog example as a new run and writes into the box a question that means what
  // was solved.
  async function solveExample(row) {
    const run = area.start();
    const candidate = { domain: row.domain, topic: row.topic, input: row.example };
    const text = await exampleQuestion(row);
    if (!run.current()) return;
    question.value = text ?? row.example;
    setPin(text ? null : candidate);
    run.show('reading', readAs(candidate, `The example of ${row.title}.`));
    await solveWith(run, { ...candidate, mode: 'manual' });
  }

  // The help every failed question with a known kind gets: the kind, and its own example to
  // solve in the form the solver reads; null when the catalog does not know the kind.
  async function exampleHelp(candidate) {
    const row = (await topics().catch(() => [])).find((r) => r.domain === candidate.domain && r.topic === candidate.topic);
    if (!row) return { kind: `${candidate.domain} · ${candidate.topic}`, offer: null };
    return {
      kind: `${row.title} (${candidate.domain} · ${candidate.topic})`,
      offer: h('div', { class: 'examples' }, h('p', {}, 'An example of that kind, in the form the solver reads:'),
        h('button', { type: 'button', class: 'secondary example', onclick: () => solveExample(row) }, row.example)),
    };
  }

  const rephrase = () => h('p', { class: 'muted' }, 'Rephrase the question, try one of the examples above, or pick the topic under “Topics and forms”.');

  // The reading failed: say so, give its reason, and offer the topic's own example to solve.
  async function unreadable(run, candidate, reason) {
    const { kind, offer } = await exampleHelp(candidate);
    run.show('reading', h('div', { class: 'identification needs_confirmation' }, h('h3', {}, 'The question could not be read'),
      h('p', {}, `It looks like a question of the kind ${kind}, but it could not be read as one:`),
      errorBox(reason), offer, rephrase()));
  }

  // The question was read but its solve failed (the answer below says why): offer the topic's
  // own example as a failed reading does.
  async function unsolved(run, summary, candidate) {
    const { kind, offer } = await exampleHelp(candidate);
    if (!run.current()) return;
    summary.append(h('div', { class: 'unsolved' },
      h('p', {}, `The solver could not answer it as a question of the kind ${kind}; the answer below says why.`),
      offer, rephrase()));
  }

  async function submit(event) {
    event.preventDefault();
    const run = area.start();
    const text = question.value.trim();
    if (!text) return run.fail('reading', 'Type a question first.');
    if (pinned && text === pinned.input) {
      run.show('reading', readAs(pinned, 'The example chosen above, in its topic’s own syntax.'));
      return solveWith(run, { ...pinned, mode: 'manual' });
    }
    const doc = await run.step('reading', () => api.identify(text), 'Reading the question…');
    if (!doc) return undefined;
    const candidate = doc.candidates?.[0];
    const summary = h('div', { class: `identification ${doc.status}` },
      h('h3', {}, doc.status === 'identified' ? 'Read as' : 'Please confirm'),
      candidate ? h('p', {}, h('strong', {}, `${candidate.domain} · ${candidate.topic}`), ' with input ', h('code', {}, candidate.input)) : null,
      h('p', { class: 'muted' }, doc.reason, doc.confidence ? ` (confidence: ${doc.confidence})` : ''));
    run.show('reading', summary);
    if (doc.status === 'identified') {
      const bundle = await solveWith(run, { domain: 'auto', topic: 'auto', input: text, mode: 'auto' });
      if (bundle?.status === 'error' && candidate) await unsolved(run, summary, candidate);
    } else if (candidate) {
      const failure = await trial(candidate);
      if (!run.current()) return undefined;
      if (failure) return unreadable(run, candidate, doc.reason || failure);
      summary.append(h('div', { class: 'actions' },
        h('button', { type: 'button', onclick: () => solveWith(run, { ...candidate, mode: 'manual' }) }, `Solve as ${candidate.topic}`),
        h('button', { type: 'button', class: 'secondary', onclick: () => question.focus() }, 'Rephrase the question')));
    } else {
      run.show('reading', h('div', { class: 'identification needs_confirmation' }, h('h3', {}, 'The question could not be read'),
        errorBox(doc.reason || 'No problem type matches it.'),
        h('p', {}, 'Rephrase it, try one of the examples above, or pick a topic under “Topics and forms”.')));
    }
    return undefined;
  }

  root.append(
    h('h2', {}, 'Ask a question'),
    form,
    h('section', { class: 'examples', 'aria-label': 'Example questions' },
      h('h3', {}, 'Examples you can ask'),
      h('ul', { class: 'example-list' }, examples.map(([domain, text]) => h('li', {},
        h('span', { class: 'muted' }, `${domain}: `),
        h('button', { type: 'button', class: 'example', onclick: () => askExample(text) }, text))))),
    ...area.nodes);
  question.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) e.target.form.requestSubmit();
  });
}
