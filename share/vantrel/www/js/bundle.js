// The solution-bundle view: status, answer, verification, warnings, assumptions, steps and picture.
import { h, copyText, errorBox, show } from './ui.js';
import { renderVisual, parseRows } from './visuals.js';

const verificationText = {
  verified_exact: 'Verified exact',
  verified_exhaustive: 'Verified exhaustive',
  verified_numerical: 'Verified numerical',
  not_verified: 'Not verified',
  verification_failed: 'Verification failed',
};
const statusText = { success: 'Solved', error: 'Error', verification_failed: 'Verification failed' };

export function renderBundle(bundle) {
  const v = bundle.verification ?? {};
  const where = [bundle.domain, bundle.topic].filter(Boolean).join(' · ');
  const answerText = bundle.answer?.text ?? '';
  const copyAnswer = h('button', { type: 'button', class: 'small', onclick: (e) => copyText(answerText, e.currentTarget) }, 'Copy answer');
  const copyBundle = h('button', { type: 'button', class: 'small', onclick: (e) => copyText(JSON.stringify(bundle, null, 2), e.currentTarget) }, 'Copy bundle as JSON');

  if (bundle.status === 'error') {
    return h('article', { class: 'bundle status-error', 'aria-label': 'Result' },
      h('header', {}, h('span', { class: 'badge bad' }, 'Error'), where ? h('span', { class: 'where' }, where) : null),
      errorBox(answerText || 'The solver reported an error without a message.'),
      list('Warnings', bundle.warnings?.filter((w) => w !== answerText), 'warnings'),
      h('div', { class: 'actions' }, copyBundle),
      interpretation(bundle.interpretation));
  }

  let visual = null;
  if (bundle.visual) {
    try {
      visual = renderVisual(JSON.parse(bundle.visual), bundle);
    } catch (error) {
      visual = errorBox(`The picture could not be drawn: ${error.message}`);
    }
  } else if (/^\[\[.*\]\]$/s.test(answerText.trim())) {
    // A matrix answer without a picture is still shown as a grid.
    const rows = parseRows(answerText);
    visual = h('figure', { class: 'visual' }, h('table', { class: 'matrix', 'aria-label': 'Matrix' },
      h('tbody', {}, rows.map((r) => h('tr', {}, r.map((c) => h('td', {}, c)))))), h('figcaption', {}, 'Result matrix'));
  }

  const failed = bundle.status === 'verification_failed' || v.status === 'verification_failed';
  return h('article', { class: `bundle status-${bundle.status}`, 'aria-label': 'Result' },
    h('header', {},
      h('span', { class: `badge ${failed ? 'bad' : 'good'}` }, statusText[bundle.status] ?? bundle.status),
      where ? h('span', { class: 'where' }, where) : null,
      Number.isFinite(bundle.duration_ms) ? h('span', { class: 'muted' }, `${bundle.duration_ms} ms`) : null),
    h('section', { class: 'answer-block', 'aria-label': 'Answer' },
      h('h3', {}, 'Answer'),
      h('pre', { class: 'answer' }, answerText),
      h('div', { class: 'actions' }, copyAnswer, copyBundle)),
    h('section', { class: `verification v-${v.status}`, 'aria-label': 'Verification' },
      h('h3', {}, 'Verification: ', h('span', { class: `vstatus ${v.status}` }, verificationText[v.status] ?? 'Not verified')),
      v.method ? h('p', {}, h('strong', {}, 'Method: '), v.method) : null,
      v.evidence ? h('p', {}, h('strong', {}, 'Evidence: '), v.evidence) : null),
    list('Warnings', bundle.warnings, 'warnings'),
    list('Assumptions', bundle.assumptions, 'assumptions'),
    visual,
    steps(bundle.steps),
    interpretation(bundle.interpretation));
}

function list(title, items, cls) {
  if (!items?.length) return null;
  return h('section', { class: cls, 'aria-label': title }, h('h3', {}, title), h('ul', {}, items.map((i) => h('li', {}, i))));
}

function steps(items) {
  if (!items?.length) return null;
  return h('details', { class: 'steps', open: items.length <= 12 },
    h('summary', {}, `Worked steps (${items.length})`),
    h('ol', {}, items.map((st) => h('li', {},
      h('p', {}, st.explanation, ' ', h('code', { class: 'rule' }, st.rule_id)),
      st.expression ? h('pre', {}, stepExpression(st.expression)) : null))));
}

// A K-map group is written as its JSON record; it reads "Group 1: !B & !D — cells 0, 2, 8, 10".
function stepExpression(text) {
  if (!text.startsWith('{"cells"')) return text;
  try {
    const group = JSON.parse(text);
    if (Array.isArray(group.cells) && typeof group.term === 'string') {
      const name = group.id === undefined ? 'Group' : `Group ${group.id}`;
      return `${name}: ${group.term} — cells ${group.cells.join(', ')}`;
    }
  } catch {
    // Not a group record after all: shown as written.
  }
  return text;
}

function interpretation(record) {
  if (!record || typeof record !== 'object') return null;
  return h('details', { class: 'interpretation' }, h('summary', {}, 'How the question was read'),
    h('dl', { class: 'kv' }, Object.entries(record).map(([k, val]) => [h('dt', {}, k), h('dd', {}, show(val))])));
}
