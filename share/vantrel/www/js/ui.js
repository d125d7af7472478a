// Small DOM helpers shared by the views.
import { formatNumber, complexText, isComplex } from './numbers.js';

export { formatNumber };

export function h(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (value === undefined || value === null || value === false) continue;
    if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else if (key === 'class') node.className = value;
    else if (key in node && key !== 'list' && key !== 'type' && key !== 'for') node[key] = value;
    else node.setAttribute(key, value === true ? '' : value);
  }
  append(node, children);
  return node;
}

export function append(node, children) {
  for (const child of children.flat(Infinity)) {
    if (child === null || child === undefined || child === false) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

const SVG = 'http://www.w3.org/2000/svg';
export function s(tag, attributes = {}, ...children) {
  const node = document.createElementNS(SVG, tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (value !== undefined && value !== null) node.setAttribute(key, value);
  }
  for (const child of children.flat(Infinity)) {
    if (child !== null && child !== undefined && child !== false) {
      node.append(child instanceof Node ? child : document.createTextNode(String(child)));
    }
  }
  return node;
}

export function errorBox(message) {
  return h('div', { class: 'error', role: 'alert' }, h('strong', {}, 'Error: '), message);
}

let nextId = 0;
export const uid = (prefix) => `${prefix}-${++nextId}`;

// A labelled control: text, number, textarea or select.
export function field({ id, label, value = '', type = 'text', options = [], hint, rows }) {
  const control = id ?? uid('f');
  let input;
  if (type === 'select' || type === 'boolean') {
    input = h('select', { id: control }, options.map((o) => h('option', { value: o, selected: o === value }, o)));
  } else if (type === 'textarea') {
    input = h('textarea', { id: control, rows: rows ?? 3, spellcheck: false });
    input.value = value;
  } else {
    input = h('input', { id: control, type: 'text', inputmode: type === 'number' ? 'decimal' : undefined, spellcheck: false });
    input.value = value;
  }
  const wrap = h('div', { class: 'field' }, h('label', { for: control }, label), input, hint ? h('small', {}, hint) : null);
  return { wrap, input };
}

function busy(target, busyText) {
  target.replaceChildren(h('p', { class: 'busy', role: 'status' }, h('span', { class: 'spinner', 'aria-hidden': 'true' }), busyText));
  target.setAttribute('aria-busy', 'true');
}

// Runs `work` while `target` shows that it is busy; a thrown error is shown in `target`.
// `current` says whether the outcome is still wanted: when it no longer is, nothing is shown.
export async function running(target, work, busyText = 'Working…', current = () => true) {
  busy(target, busyText);
  try {
    const result = await work();
    if (!current()) return undefined;
    target.replaceChildren();
    return result;
  } catch (error) {
    if (current()) target.replaceChildren(errorBox(error.message));
    return undefined;
  } finally {
    if (current()) target.removeAttribute('aria-busy');
  }
}

// Where a view shows its latest run. Every part of a result (the reading of a question, the
// input sent, progress, errors, the answer with its steps, charts and notes) goes into one of
// the area's named slots, each a live region with that class; starting a run empties every
// slot first, and a run that a later one has replaced shows nothing more, so a slow answer
// never lands beside a newer one. `start()` returns the run:
//   run.current()                       whether it is still the latest;
//   run.show(slot, ...children)         fills a slot (nothing once replaced);
//   run.fail(slot, message)             shows an error there;
//   run.step(slot, work, busyText)      `running` in that slot; undefined once replaced.
export function runArea(...names) {
  const slots = Object.fromEntries(names.map((name) => [name, h('div', { class: name, 'aria-live': 'polite' })]));
  let latest = 0;
  function start() {
    const id = ++latest;
    for (const slot of Object.values(slots)) {
      slot.replaceChildren();
      slot.removeAttribute('aria-busy');
    }
    const current = () => id === latest;
    const show = (name, ...children) => {
      if (current()) fill(slots[name], ...children);
      return current();
    };
    return {
      current,
      show,
      fail: (name, message) => show(name, errorBox(message)),
      step: (name, work, busyText) => (current() ? running(slots[name], work, busyText, current) : Promise.resolve(undefined)),
    };
  }
  return { slots, nodes: Object.values(slots), start };
}

export async function copyText(text, button) {
  const before = button.textContent;
  try {
    await navigator.clipboard.writeText(text);
    button.textContent = 'Copied';
  } catch {
    // Clipboard access can be refused; fall back to a selectable text area.
    const area = h('textarea', { class: 'copy-fallback', readOnly: true, 'aria-label': 'Text to copy' });
    area.value = text;
    button.after(area);
    area.select();
    button.textContent = 'Select and copy';
  }
  setTimeout(() => { button.textContent = before; }, 1500);
}

// A table from a list of objects (the union of their keys; `order` puts the named ones first)
// or of lists. Every value is written as the solver writes it (see formatNumber); `polar` adds
// magnitude∠phase to complex numbers.
export function table(rows, caption, { order = [], polar = false } = {}) {
  if (!Array.isArray(rows) || rows.length === 0) return null;
  const wrap = (head, body) => h('div', { class: 'scroll' }, h('table', {}, caption ? h('caption', {}, caption) : null, head, body));
  if (rows.every((r) => r && typeof r === 'object' && !Array.isArray(r))) {
    const all = [...new Set(rows.flatMap((r) => Object.keys(r)))];
    const keys = [...order.filter((k) => all.includes(k)), ...all.filter((k) => !order.includes(k))];
    return wrap(h('thead', {}, h('tr', {}, keys.map((k) => h('th', { scope: 'col' }, k)))),
      h('tbody', {}, rows.map((r) => h('tr', {}, keys.map((k) => h('td', {}, show(r[k], { polar })))))));
  }
  return wrap(null, h('tbody', {}, rows.map((r) => h('tr', {}, (Array.isArray(r) ? r : [r]).map((v) => h('td', {}, show(v, { polar })))))));
}

// A readable text for any JSON value; complex numbers as a + jb, or a alone when b is zero.
export function show(value, { polar = false } = {}) {
  if (value === null || value === undefined) return '—';
  if (typeof value === 'number') return formatNumber(value);
  if (typeof value !== 'object') return String(value);
  if (Array.isArray(value)) return value.map((v) => show(v, { polar })).join(', ');
  if (isComplex(value)) return complexText(value, { polar });
  return Object.entries(value).map(([k, v]) => `${k}: ${show(v, { polar })}`).join('; ');
}

// Replaces a node's content; null and false children are left out.
export function fill(node, ...children) {
  node.replaceChildren();
  return append(node, children);
}
