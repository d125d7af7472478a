// Small DOM helpers shared by the views.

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

// Runs `work` while `target` shows that it is busy; a thrown error is shown in `target`.
export async function running(target, work, busyText = 'Working…') {
  target.replaceChildren(h('p', { class: 'busy', role: 'status' }, h('span', { class: 'spinner', 'aria-hidden': 'true' }), busyText));
  target.setAttribute('aria-busy', 'true');
  try {
    const result = await work();
    target.replaceChildren();
    return result;
  } catch (error) {
    target.replaceChildren(errorBox(error.message));
    return undefined;
  } finally {
    target.removeAttribute('aria-busy');
  }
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

// A table from a list of objects (the union of their keys) or of lists.
export function table(rows, caption) {
  if (!Array.isArray(rows) || rows.length === 0) return null;
  const cell = (v) => h('td', {}, show(v));
  if (rows.every((r) => r && typeof r === 'object' && !Array.isArray(r))) {
    const keys = [...new Set(rows.flatMap((r) => Object.keys(r)))];
    return h('div', { class: 'scroll' }, h('table', {},
      caption ? h('caption', {}, caption) : null,
      h('thead', {}, h('tr', {}, keys.map((k) => h('th', { scope: 'col' }, k)))),
      h('tbody', {}, rows.map((r) => h('tr', {}, keys.map((k) => cell(r[k])))))));
  }
  return h('div', { class: 'scroll' }, h('table', {}, caption ? h('caption', {}, caption) : null,
    h('tbody', {}, rows.map((r) => h('tr', {}, (Array.isArray(r) ? r : [r]).map(cell))))));
}

// A readable text for any JSON value; complex numbers as a + jb.
export function show(value) {
  if (value === null || value === undefined) return '—';
  if (typeof value === 'number') return formatNumber(value);
  if (typeof value !== 'object') return String(value);
  if (Array.isArray(value)) return value.map(show).join(', ');
  if ('real' in value && 'imag' in value) {
    const im = value.imag;
    return `${formatNumber(value.real)} ${im < 0 ? '−' : '+'} j${formatNumber(Math.abs(im))}`;
  }
  return Object.entries(value).map(([k, v]) => `${k}: ${show(v)}`).join('; ');
}

export function formatNumber(x) {
  if (!Number.isFinite(x)) return String(x);
  if (Number.isInteger(x) && Math.abs(x) < 1e15) return String(x);
  const a = Math.abs(x);
  if (a !== 0 && (a < 1e-4 || a >= 1e9)) return x.toExponential(5).replace(/\.?0+e/, 'e');
  return String(Number(x.toPrecision(8)));
}

// Replaces a node's content; null and false children are left out.
export function fill(node, ...children) {
  node.replaceChildren();
  return append(node, children);
}
