// Page shell: three views and the workbench tools, chosen by the address fragment.
import { h } from './ui.js';
import { askView } from './ask.js';
import { topicsView } from './topics.js';
import { tools } from './tools/index.js';

const views = { ask: askView, topics: topicsView, tools: toolsView };
const built = new Set();
let showTool = () => {};

function toolsView(root) {
  const nav = h('ul', { class: 'tool-tabs', role: 'tablist', 'aria-label': 'Workbench tools' });
  const panels = {};
  const panelHost = h('div', { class: 'tool-host' });
  for (const tool of tools) {
    nav.append(h('li', {}, h('a', { href: `#tools/${tool.id}`, role: 'tab', id: `tooltab-${tool.id}`, 'aria-controls': `tool-${tool.id}` }, tool.title)));
    panels[tool.id] = h('section', { id: `tool-${tool.id}`, class: 'tool', role: 'tabpanel', 'aria-labelledby': `tooltab-${tool.id}`, hidden: true });
    panelHost.append(panels[tool.id]);
  }
  root.append(h('h2', {}, 'Workbench tools'), nav, panelHost);
  const opened = new Set();
  showTool = (id) => {
    const tool = tools.find((t) => t.id === id) ?? tools[0];
    for (const t of tools) {
      panels[t.id].hidden = t !== tool;
      nav.querySelector(`#tooltab-${t.id}`).setAttribute('aria-selected', String(t === tool));
    }
    if (!opened.has(tool.id)) {
      opened.add(tool.id);
      panels[tool.id].append(h('h3', {}, tool.title), h('p', { class: 'muted' }, tool.about));
      tool.build(panels[tool.id]);
    }
  };
}

function route() {
  const [view, sub] = (location.hash.replace(/^#/, '') || 'ask').split('/');
  const name = views[view] ? view : 'ask';
  for (const key of Object.keys(views)) {
    document.getElementById(`view-${key}`).hidden = key !== name;
    document.getElementById(`tab-${key}`).setAttribute('aria-selected', String(key === name));
  }
  if (!built.has(name)) {
    built.add(name);
    views[name](document.getElementById(`view-${name}`));
  }
  if (name === 'tools') showTool(sub);
}

for (const button of document.querySelectorAll('[data-view]')) {
  button.addEventListener('click', () => { location.hash = button.dataset.view; });
}
window.addEventListener('hashchange', route);
route();
