// Helpers shared by the workbench tools.
import { running } from '../ui.js';
import * as api from '../api.js';
import { renderBundle } from '../bundle.js';

// Runs a solving workbench operation and shows its bundle (an error bundle shows its message).
export async function runBundle(target, topic, input, payload = '', busyText = 'Working…') {
  const bundle = await running(target, () => api.workbench(topic, input, payload), busyText);
  if (bundle) target.replaceChildren(api.isBundle(bundle) ? renderBundle(bundle) : document.createTextNode(JSON.stringify(bundle)));
  return bundle;
}

// Netlist last produced by the circuit editor, offered to the network tools.
export const shared = { netlist: '' };
