// K-map editor: cycle cells, pick cells into groups, then solve the map.
import { h, running, runArea, errorBox, fill } from '../ui.js';
import * as api from '../api.js';
import { kmapPanels, groupLegend } from '../visuals.js';
import { runBundle } from './common.js';

export const kmapTool = {
  id: 'kmap',
  title: 'K-map editor',
  about: 'Choose the map size to start a blank map; click a cell to change its value, or switch to picking cells and add them as a group; then solve the map.',
  build(root) {
    let doc = null;
    let picked = new Set();
    const variables = h('select', { id: 'kmap-vars' }, [2, 3, 4, 5, 6].map((n) => h('option', { value: n, selected: n === 4 }, `${n} variables`)));
    const modeValue = h('input', { type: 'radio', name: 'kmap-mode', id: 'kmap-mode-value', value: 'value', checked: true });
    const modePick = h('input', { type: 'radio', name: 'kmap-mode', id: 'kmap-mode-pick', value: 'pick' });
    const mapArea = h('div', { class: 'kmap-area' });
    // The map's edits report in `message`; a solve's run clears that and its own result.
    const area = runArea('message', 'result');
    const { message } = area.slots;

    async function edit(input, payload) {
      const answer = await running(message, () => api.workbenchDocument('kmap_editor', input, payload ? JSON.stringify(payload) : ''), 'Updating the map…');
      if (!answer) return;
      // A minimisation of another map is no longer this map's result.
      if (doc && answer.input !== doc.input) area.start();
      doc = answer;
      // Every accepted edit ends a pick: the cells of an added group are that group's now.
      picked.clear();
      draw();
    }
    // The map size shown is always the map's: a size that is refused goes back to it.
    async function resize() {
      const n = Number(variables.value);
      await edit(JSON.stringify({ variables: n, cells: '0'.repeat(1 << n) }));
      if (doc) variables.value = String(doc.state.variables);
    }
    variables.addEventListener('change', resize);
    const stateText = () => JSON.stringify(doc.state);

    function draw() {
      const pick = modePick.checked;
      const groups = doc.groups.map((g) => ({ cells: g.cells, term: g.term }));
      const cellControl = (index, value) => h('button', {
        type: 'button', class: `cellbtn${picked.has(index) ? ' picked' : ''}`,
        'aria-label': `Cell ${index}, value ${value}${picked.has(index) ? ', picked' : ''}`,
        'aria-pressed': pick ? String(picked.has(index)) : undefined,
        onclick: () => {
          if (modePick.checked) {
            if (picked.has(index)) picked.delete(index); else picked.add(index);
            draw();
          } else {
            edit(stateText(), { action: 'cycle', cell: index });
          }
        },
      }, value);
      fill(mapArea,
        kmapPanels(doc.panels, [], groups, cellControl),
        groupLegend(groups),
        h('p', { class: 'muted' }, doc.help),
        h('p', {}, 'Text form: ', h('code', { class: 'kmap-text' }, doc.input)),
        pick ? h('p', {}, `Picked cells: ${[...picked].sort((a, b) => a - b).join(', ') || 'none'}`) : null);
      mapArea.querySelector(`[data-cell="${lastFocus}"] button`)?.focus();
    }
    let lastFocus = null;
    mapArea.addEventListener('focusin', (e) => { lastFocus = e.target.closest('[data-cell]')?.dataset.cell ?? null; });

    root.append(
      h('div', { class: 'toolbar' },
        h('div', { class: 'field' }, h('label', { for: 'kmap-vars' }, 'Map size'), variables),
        h('fieldset', { class: 'inline' }, h('legend', {}, 'Clicking a cell'),
          h('label', {}, modeValue, ' changes its value'), h('label', {}, modePick, ' picks it for a group'))),
      mapArea,
      h('div', { class: 'actions' },
        h('button', { type: 'button', onclick: () => (picked.size ? edit(stateText(), { action: 'add_group', group: [...picked].sort((a, b) => a - b) }) : message.replaceChildren(errorBox('Pick the cells of the group first.'))) }, 'Add picked cells as a group'),
        h('button', { type: 'button', class: 'secondary', onclick: () => edit(stateText(), { action: 'clear_groups' }) }, 'Clear groups'),
        h('button', { type: 'button', class: 'secondary', onclick: () => edit(stateText(), { action: 'clear' }) }, 'Clear map'),
        h('button', { type: 'button', onclick: () => runBundle(area.start(), 'result', 'kmap_solve', stateText(), '', 'Minimising…') }, 'Solve the map')),
      ...area.nodes);
    for (const radio of [modeValue, modePick]) radio.addEventListener('change', () => { picked.clear(); draw(); });
    edit('');
  },
};
