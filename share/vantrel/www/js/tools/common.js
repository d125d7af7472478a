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

// Netlist last produced by the circuit editor, offered to the network tools.
export const shared = { netlist: '' };
