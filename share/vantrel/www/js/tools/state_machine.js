// State-machine tool: a Moore or Mealy machine as a JSON document; reduce, simulate and draw it.
import { h, field, runArea } from '../ui.js';
import { runBundle } from './common.js';

const examples = {
  'Moore: detect two ones': {
    kind: 'moore', input_bits: 1, output_bits: 1, initial: 'S0',
    states: [{ name: 'S0', output: 0 }, { name: 'S1', output: 0 }, { name: 'S2', output: 1 }, { name: 'S3', output: 1 }],
    transitions: [
      { from: 'S0', input: 0, to: 'S0' }, { from: 'S0', input: 1, to: 'S1' },
      { from: 'S1', input: 0, to: 'S0' }, { from: 'S1', input: 1, to: 'S2' },
      { from: 'S2', input: 0, to: 'S0' }, { from: 'S2', input: 1, to: 'S3' },
      { from: 'S3', input: 0, to: 'S0' }, { from: 'S3', input: 1, to: 'S2' }],
    sequence: [1, 1, 0, 1, 1, 1],
  },
  'Mealy: rising edge': {
    kind: 'mealy', input_bits: 1, output_bits: 1, initial: 'Low',
    states: [{ name: 'Low' }, { name: 'High' }],
    transitions: [
      { from: 'Low', input: 0, to: 'Low', output: 0 }, { from: 'Low', input: 1, to: 'High', output: 1 },
      { from: 'High', input: 0, to: 'Low', output: 0 }, { from: 'High', input: 1, to: 'High', output: 0 }],
    sequence: [0, 1, 1, 0, 1],
  },
};
const pretty = (doc) => JSON.stringify(doc, null, 1).replace(/\n\s+(?=[}\]0-9"])/g, ' ').replace(/\{\n\s+/g, '{ ');

export const stateMachineTool = {
  id: 'fsm',
  title: 'State machine',
  about: 'Describe a synchronous Moore or Mealy machine: the tool reduces it, checks the reduction, simulates the input sequence, draws the diagram and derives D flip-flop equations.',
  build(root) {
    const names = Object.keys(examples);
    const pick = field({ id: 'fsm-example', label: 'Start from an example', type: 'select', options: names, value: names[0] });
    const text = field({ id: 'fsm-input', label: 'Machine (JSON: kind, input_bits, output_bits, states, initial, transitions, sequence)', value: pretty(examples[names[0]]), type: 'textarea', rows: 12 });
    pick.input.addEventListener('change', () => { text.input.value = pretty(examples[pick.input.value]); });
    const area = runArea('result');
    root.append(h('form', {
      class: 'card', 'aria-label': 'State machine',
      onsubmit: (e) => { e.preventDefault(); runBundle(area.start(), 'result', 'state_machine', text.input.value, '', 'Reducing and simulating…'); },
    }, pick.wrap, text.wrap, h('div', { class: 'actions' }, h('button', { type: 'submit' }, 'Analyse machine'))), ...area.nodes);
  },
};
