// The thirteen signals operations, each through the form the workbench describes.
import { h, field, running } from '../ui.js';
import * as api from '../api.js';
import { runBundle } from './common.js';
import { plainNumber } from '../numbers.js';

export const signalsTool = {
  id: 'signals',
  title: 'Signals and systems',
  about: 'Transforms, filters, responses and generators; pick an operation, fill its form and run it.',
  build(root) {
    const picker = h('select', { id: 'sig-op' });
    const formArea = h('div');
    const status = h('div', { 'aria-live': 'polite' });
    const result = h('div', { class: 'result', 'aria-live': 'polite' });
    let operations = [];
    root.append(h('div', { class: 'field' }, h('label', { for: 'sig-op' }, 'Operation'), picker), formArea, status, result);

    function showForm() {
      const op = operations.find((o) => o.operation === picker.value);
      result.replaceChildren();
      status.replaceChildren();
      if (!op) return;
      const inputs = op.fields.map((f) => {
        const made = field({ id: `sig-${op.operation}-${f.id}`, label: f.label + (f.optional ? ' (optional)' : ''), value: f.value, type: f.type, options: f.options, rows: 2 });
        return { f, ...made };
      });
      async function submit(event) {
        event.preventDefault();
        // The result of the form as it was is no longer this form's result.
        result.replaceChildren();
        const value = ({ f, input }) => (f.type === 'number' ? plainNumber(input.value) : input.value);
        const form = { operation: op.operation, values: Object.fromEntries(inputs.map((i) => [i.f.id, value(i)])) };
        const prepared = await running(status, () => api.workbenchDocument('engineering_input', JSON.stringify(form)), 'Checking the form…');
        if (!prepared) return;
        await runBundle(result, 'signals', JSON.stringify(prepared.input), '', 'Computing…');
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
