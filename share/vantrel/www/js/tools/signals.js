// The thirteen signals operations, each through the form the workbench describes.
import { h, field, running, runArea } from '../ui.js';
import * as api from '../api.js';
import { runBundle } from './common.js';
import { plainNumber } from '../numbers.js';
import { bytes, overLimit, adviceFor } from '../limits.js';

// The workbench's budget of one form text (a list of samples or coefficients). The workbench
// refuses a longer text with figures of its own; the page needs it only so that the figures it
// gives for a request too large to send also fit the form's budget.
const formTextBudget = 24000;

// A filled form whose request is too large to send: which limit, how far over, and, for its
// longest text, what to change so that the request and that text both fit. Null when it fits.
function oversized(op, inputs, values) {
  const size = (v) => api.workbenchBytes('engineering_input', JSON.stringify({ operation: op.operation, values: v }));
  const total = size(values);
  const problem = overLimit('The request of this form', total, api.requestLimit, 'for one request to the local app');
  if (!problem) return null;
  const longest = inputs.filter((i) => i.f.type === 'text' || i.f.type === 'textarea')
    .reduce((a, b) => (a && bytes(values[a.f.id]) >= bytes(values[b.f.id]) ? a : b), null);
  if (!longest) return `${problem} Shorten its fields by at least ${total - api.requestLimit} bytes.`;
  const fits = (text) => bytes(text.trim()) <= formTextBudget && size({ ...values, [longest.f.id]: text }) <= api.requestLimit;
  const advice = adviceFor(values[longest.f.id], fits, total - api.requestLimit);
  return `${problem} Within that limit and the form's own of ${formTextBudget} bytes for ${longest.f.label}: ${advice}`;
}

export const signalsTool = {
  id: 'signals',
  title: 'Signals and systems',
  about: 'Transforms, filters, responses and generators; pick an operation, fill its form and run it.',
  build(root) {
    const picker = h('select', { id: 'sig-op' });
    const formArea = h('div');
    const area = runArea('status', 'result');
    let operations = [];
    root.append(h('div', { class: 'field' }, h('label', { for: 'sig-op' }, 'Operation'), picker), formArea, ...area.nodes);

    function showForm() {
      const op = operations.find((o) => o.operation === picker.value);
      area.start();
      if (!op) return;
      const inputs = op.fields.map((f) => {
        const made = field({ id: `sig-${op.operation}-${f.id}`, label: f.label + (f.optional ? ' (optional)' : ''), value: f.value, type: f.type, options: f.options, rows: 2 });
        return { f, ...made };
      });
      async function submit(event) {
        event.preventDefault();
        const run = area.start();
        const value = ({ f, input }) => (f.type === 'number' ? plainNumber(input.value) : input.value);
        const values = Object.fromEntries(inputs.map((i) => [i.f.id, value(i)]));
        const tooLarge = oversized(op, inputs, values);
        if (tooLarge) return run.fail('status', tooLarge);
        const form = { operation: op.operation, values };
        const prepared = await run.step('status', () => api.workbenchDocument('engineering_input', JSON.stringify(form)), 'Checking the form…');
        if (!prepared) return undefined;
        return runBundle(run, 'result', 'signals', JSON.stringify(prepared.input), '', 'Computing…');
      }
      formArea.replaceChildren(h('form', { class: 'card', onsubmit: submit, 'aria-label': op.title },
        h('h4', {}, op.title), h('p', { class: 'muted' }, op.scope),
        h('div', { class: 'grid-fields' }, inputs.map((i) => i.wrap)),
        h('div', { class: 'actions' }, h('button', { type: 'submit' }, 'Run'))));
    }

    running(formArea, () => api.workbenchDocument('engineering_schema', ''), 'Loading the forms…').then((doc) => {
      if (!doc) return;
      operations = doc.operations ?? [];
      picker.replaceChildren(...operations.map((o) => h('option', { value: o.operation }, o.title)));
      picker.addEventListener('change', showForm);
      showForm();
    });
  },
};
