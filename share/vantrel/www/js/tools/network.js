// Network analysis (DC, AC, transient) and the four network studies on a netlist.
import { h, field, runArea } from '../ui.js';
import { runBundle, shared, receiveCircuits } from './common.js';
import { plainNumber } from '../numbers.js';

const example = 'V V1 in 0 12\nR R1 in out 1k\nC C1 out 0 1u';
// Numbers may carry the netlist's engineering suffixes: 1k, 50u.
const number = (text) => Number(plainNumber(text));

function netlistField(id) {
  const f = field({ id, label: 'Netlist (one element per line: R name a b value; ground is 0)', value: example, type: 'textarea', rows: 5 });
  // Says where a netlist came from while it stands as it came.
  const note = h('p', { class: 'muted', role: 'status', hidden: true });
  f.input.addEventListener('input', () => { note.hidden = true; });
  return { ...f, note };
}

const ground = ['0', 'gnd', 'GND'];

// Makes tool `id` take the circuit editor's circuits, sent or asked for with the button this
// returns: the netlist shows the circuit; a node field naming a node the circuit lacks gets
// its default (`nodeFields`: [field, default from the circuit's node names]); a result of
// another netlist is cleared.
function takeCircuits(id, net, nodeFields, area) {
  const take = (circuit) => {
    if (net.input.value !== circuit.netlist) area.start();
    net.input.value = circuit.netlist;
    const known = new Set(['', ...ground, ...circuit.nodes]);
    const reset = nodeFields.filter(([f]) => !known.has(f.input.value.trim()));
    for (const [f, fallback] of reset) f.input.value = fallback(circuit.nodes);
    net.note.textContent = `The netlist of the circuit editor’s circuit.${reset.length ? ' Node fields that named nodes it lacks are set to its own.' : ''}`;
    net.note.hidden = false;
  };
  receiveCircuits(id, take);
  return h('button', { type: 'button', class: 'small secondary', onclick: () => { if (shared.circuit) take(shared.circuit); } }, 'Use the circuit editor’s netlist');
}

// Builds a JSON object from the fields that are filled in; numbers where the key is numeric.
function options(pairs, numeric) {
  const out = {};
  for (const [key, input] of pairs) {
    const text = input.value.trim();
    if (text === '') continue;
    if (numeric.includes(key)) {
      if (!Number.isFinite(number(text))) throw new Error(`${key} must be a number`);
      out[key] = number(text);
    } else {
      out[key] = text;
    }
  }
  return out;
}

export const networkTool = {
  id: 'network',
  title: 'Network analysis',
  about: 'Solve a linear network in DC, AC steady state or as a transient, with a replay check of every node.',
  build(root) {
    const net = netlistField('na-netlist');
    const analysis = field({ id: 'na-analysis', label: 'Analysis', type: 'select', options: ['dc', 'ac', 'transient'], value: 'transient' });
    const frequency = field({ id: 'na-frequency', label: 'AC frequency (Hz)', value: '1000', type: 'number' });
    const step = field({ id: 'na-step', label: 'Time step (s)', value: '0.00005', type: 'number' });
    const steps = field({ id: 'na-steps', label: 'Steps (1–2000)', value: '100', type: 'number' });
    const observe = field({ id: 'na-observe', label: 'Observed node (blank = last)', value: '' });
    const area = runArea('result');
    function submit(event) {
      event.preventDefault();
      const run = area.start();
      const a = analysis.input.value;
      const pairs = [['analysis', analysis.input]];
      if (a === 'ac') pairs.push(['frequency', frequency.input]);
      if (a === 'transient') pairs.push(['step', step.input], ['steps', steps.input], ['observe', observe.input]);
      let payload;
      try { payload = options(pairs, ['frequency', 'step', 'steps']); } catch (e) { run.fail('result', e.message); return; }
      runBundle(run, 'result', 'network', net.input.value, JSON.stringify(payload), 'Analysing the network…');
    }
    const sync = () => {
      const a = analysis.input.value;
      frequency.wrap.hidden = a !== 'ac';
      for (const f of [step, steps, observe]) f.wrap.hidden = a !== 'transient';
    };
    analysis.input.addEventListener('change', sync);
    sync();
    const use = takeCircuits('network', net, [[observe, () => '']], area);
    root.append(h('form', { class: 'card', onsubmit: submit, 'aria-label': 'Network analysis' },
      net.wrap, net.note, use,
      h('div', { class: 'grid-fields' }, analysis.wrap, frequency.wrap, step.wrap, steps.wrap, observe.wrap),
      h('div', { class: 'actions' }, h('button', { type: 'submit' }, 'Analyse'))), ...area.nodes);
  },
};

const studyKeys = {
  port: ['analysis', 'frequency', 'positive', 'negative', 'load_real', 'load_imag'],
  superposition: ['analysis', 'frequency', 'observe'],
  sweep: ['analysis', 'frequency', 'observe', 'frequency_high', 'count'],
  sensitivity: ['analysis', 'frequency', 'observe', 'tolerance'],
};

export const studyTool = {
  id: 'studies',
  title: 'Network studies',
  about: 'Port equivalent, superposition, frequency sweep and component sensitivity of a linear network.',
  build(root) {
    const net = netlistField('ns-netlist');
    net.input.value = 'V V1 in 0 12\nR R1 in out 1k\nR R2 out 0 2k';
    const study = field({ id: 'ns-study', label: 'Study', type: 'select', options: Object.keys(studyKeys), value: 'port' });
    const fields = {
      analysis: field({ id: 'ns-analysis', label: 'Steady state', type: 'select', options: ['dc', 'ac'], value: 'dc' }),
      frequency: field({ id: 'ns-frequency', label: 'Frequency (Hz; sweep start)', value: '', type: 'number' }),
      observe: field({ id: 'ns-observe', label: 'Observed node (blank = last)', value: '' }),
      positive: field({ id: 'ns-positive', label: 'Port + node', value: 'out' }),
      negative: field({ id: 'ns-negative', label: 'Port − node (blank = ground)', value: '' }),
      load_real: field({ id: 'ns-load-real', label: 'Probe load resistance (Ω)', value: '', type: 'number' }),
      load_imag: field({ id: 'ns-load-imag', label: 'Probe load reactance (Ω)', value: '', type: 'number' }),
      frequency_high: field({ id: 'ns-fhigh', label: 'Sweep end frequency (Hz)', value: '', type: 'number' }),
      count: field({ id: 'ns-count', label: 'Sweep points', value: '', type: 'number' }),
      tolerance: field({ id: 'ns-tolerance', label: 'Component tolerance (fraction)', value: '', type: 'number' }),
    };
    // The study's own keys; a DC steady state has no frequency.
    const keys = () => studyKeys[study.input.value].filter((k) => k !== 'frequency' || fields.analysis.input.value === 'ac');
    const sync = () => {
      if (study.input.value === 'sweep' && fields.analysis.input.value === 'dc') fields.analysis.input.value = 'ac';
      const shown = keys();
      for (const [key, f] of Object.entries(fields)) f.wrap.hidden = !shown.includes(key);
    };
    study.input.addEventListener('change', sync);
    fields.analysis.input.addEventListener('change', sync);
    sync();
    const area = runArea('result');
    function submit(event) {
      event.preventDefault();
      const run = area.start();
      let payload;
      try {
        payload = { operation: study.input.value, ...options(keys().map((k) => [k, fields[k].input]), ['frequency', 'load_real', 'load_imag', 'frequency_high', 'count', 'tolerance']) };
      } catch (e) { run.fail('result', e.message); return; }
      runBundle(run, 'result', 'network_study', net.input.value, JSON.stringify(payload), 'Running the study…');
    }
    // A port needs a + node: the circuit's last, as the studies observe by default.
    const use = takeCircuits('studies', net, [[fields.positive, (nodes) => nodes.at(-1) ?? ''], [fields.negative, () => ''], [fields.observe, () => '']], area);
    root.append(h('form', { class: 'card', onsubmit: submit, 'aria-label': 'Network study' },
      net.wrap, net.note, use,
      h('div', { class: 'grid-fields' }, study.wrap, Object.values(fields).map((f) => f.wrap)),
      h('div', { class: 'actions' }, h('button', { type: 'submit' }, 'Run study'))), ...area.nodes);
  },
};
