// Helpers shared by the workbench tools.
import * as api from '../api.js';
import { renderBundle } from '../bundle.js';

// Runs a solving workbench operation in a slot of `run` (see runArea) and shows its bundle (an
// error bundle shows its message); undefined when it failed or a later run replaced it.
export async function runBundle(run, slot, topic, input, payload = '', busyText = 'Working…') {
  const bundle = await run.step(slot, () => api.workbench(topic, input, payload), busyText);
  if (bundle) run.show(slot, api.isBundle(bundle) ? renderBundle(bundle) : JSON.stringify(bundle));
  return bundle;
}

// The circuit last drawn in the circuit editor, {netlist, nodes} (its non-ground node names in
// ascending order), offered to the network tools; null before the editor has drawn one.
export const shared = { circuit: null };

// Circuits sent to a tool by a link such as "Run a study on it": the tool takes a circuit at
// once when it has been opened before, else when it opens (the link opens it).
const unsent = new Map(); // tool id → the circuit it has not taken yet
const takers = new Map(); // tool id → how it takes one
export function sendCircuit(tool, circuit) {
  if (!circuit) return;
  if (takers.has(tool)) takers.get(tool)(circuit);
  else unsent.set(tool, circuit);
}
export function receiveCircuits(tool, take) {
  takers.set(tool, take);
  if (unsent.has(tool)) take(unsent.get(tool));
  unsent.delete(tool);
}
