// End-to-end tests of the website: start vantrel-app on a free port, drive the page in headless
// Chromium as a person would, and check answers, charts, drawings and every workbench tool.
import { spawn } from 'node:child_process';
import { mkdirSync, existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const appPath = process.env.VANTREL_APP ?? join(root, 'build/app/vantrel-app');
const www = join(root, 'share/vantrel/www');
const browserPath = process.env.CHROMIUM ?? '/usr/bin/chromium';
const artifacts = process.env.VANTREL_WEB_ARTIFACTS ?? join(here, 'artifacts');
const unrouted = 'Unknown engineering workbench operation';
const desktop = { width: 1280, height: 800 };
const phone = { width: 390, height: 844 };

function startApp() {
  return new Promise((done, fail) => {
    const child = spawn(appPath, ['0', www], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    const timer = setTimeout(() => fail(new Error(`vantrel-app printed no address: ${out}`)), 10000);
    child.on('error', fail);
    child.on('exit', (code) => fail(new Error(`vantrel-app ended with status ${code}: ${out}`)));
    child.stderr.on('data', (d) => { out += d; });
    child.stdout.on('data', (d) => {
      out += d;
      const match = /Vantrel: (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (match) { clearTimeout(timer); done({ child, url: match[1] }); }
    });
  });
}

const tests = [];
// `options` are the browser context's (viewport, colour scheme) for that test.
const test = (name, body, options = {}) => tests.push({ name, body, options });
// The same test in a desktop window and in a phone's, where nothing may be wider than the window.
const atBothSizes = (name, body) => {
  test(`${name} (1280×800)`, body, { viewport: desktop });
  test(`${name} (390×844)`, async (context) => {
    await body(context);
    await fitsPhone(context.page, name);
  }, { viewport: phone });
};

// Every page is watched: a console error, an uncaught exception or a request that leaves
// 127.0.0.1 fails the test that caused it.
async function openPage(browser, url, options = {}) {
  const context = await browser.newContext({ viewport: desktop, ...options });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (u.protocol !== 'data:' && u.hostname !== '127.0.0.1') problems.push(`request left 127.0.0.1: ${r.url()}`);
  });
  await page.goto(url);
  return { page, context, problems };
}

async function shot(page, name) {
  await page.screenshot({ path: join(artifacts, `${name}.png`), fullPage: true });
}

// The first result of the visible panel: a bundle, an error box or nothing yet.
async function settled(page, scope) {
  const result = page.locator(`${scope} .result`).first();
  await result.locator('.bundle, .error').first().waitFor({ timeout: 20000 });
  const error = result.locator('.error');
  if (await error.count()) {
    const text = await error.first().innerText();
    if (text.includes(unrouted)) throw new Error(`the server does not route this tool (“${text}”)`);
  }
  return result;
}

async function expectSuccess(result) {
  const bundle = result.locator('.bundle');
  const cls = await bundle.getAttribute('class');
  if (cls.includes('status-error')) throw new Error(`error bundle: ${await bundle.innerText()}`);
  return bundle;
}

async function expectShape(locator, attribute, minimum, what) {
  await locator.first().waitFor({ timeout: 5000 });
  const box = await locator.first().boundingBox();
  if (!box || box.width <= 0 || box.height <= 0) throw new Error(`${what} has no size`);
  const count = Number(await locator.first().getAttribute(attribute));
  if (!(count >= minimum)) throw new Error(`${what}: ${attribute} is ${count}, expected at least ${minimum}`);
  return count;
}

async function ask(page, question) {
  await page.getByRole('tab', { name: 'Ask a question' }).click();
  await page.getByLabel('Your question', { exact: true }).fill(question);
  await page.getByRole('button', { name: 'Solve', exact: true }).click();
  const result = await settled(page, '#view-ask');
  return expectSuccess(result);
}

// The tool's own panel, once the page has shown it: the tab switch lands on a later event, and
// until then the previously shown tool (with labels of the same names) is still on screen.
async function openTool(page, title) {
  await page.getByRole('tab', { name: 'Workbench tools' }).click();
  const tab = page.getByRole('tab', { name: title, exact: true });
  await tab.click();
  const panel = page.locator(`#${await tab.getAttribute('aria-controls')}`);
  await panel.waitFor({ state: 'visible' });
  return panel;
}

// A tool that loads a document on opening shows it, or the server's error.
async function loaded(tool, selector) {
  await tool.locator(`${selector}, .error`).first().waitFor({ timeout: 20000 });
  const error = tool.locator('.error');
  if (await error.count()) throw new Error(await error.first().innerText());
}

const questions = [
  ['algebra', 'solve 2x + 3 = 11', /x = 4/],
  ['calculus', 'differentiate x^3 + 2x', /3x\^2/],
  ['linear_algebra', 'rref 1,2,5;3,4,11', /\[\[1, 0, 1\]; \[0, 1, 2\]\]/],
  ['differential_equations', 'euler 1 1 0.1 10', /2\.59374/],
  ['logic', 'truth table A & !B | C', /Σm/],
  ['circuit', 'voltage divider 12 1000 2000', /Vout = 8 V/],
  ['engineering', 'convert 2.2 kOhm to Ohm', /2200 Ohm/],
  ['programming', 'int x=4; x += 9;', /13/],
];

test('one question per domain through the question box', async ({ page }) => {
  for (const [domain, question, expected] of questions) {
    const bundle = await ask(page, question);
    const text = await bundle.innerText();
    if (!text.includes(domain)) throw new Error(`“${question}” was not solved in ${domain}: ${text.slice(0, 200)}`);
    if (!expected.test(await bundle.locator('pre.answer').innerText())) throw new Error(`“${question}”: unexpected answer ${await bundle.locator('pre.answer').innerText()}`);
    const verification = await bundle.locator('.verification h3').innerText();
    if (!/Verified|Not verified/.test(verification)) throw new Error(`“${question}”: ${verification}`);
  }
  await shot(page, 'ask-programming');
});

test('visuals of the engine: chart, matrix, truth table, K-map and circuit', async ({ page }) => {
  let bundle = await ask(page, 'differentiate x^3 + 2x');
  await expectShape(bundle.locator('svg.chart'), 'data-points', 129, 'trajectory chart');
  bundle = await ask(page, 'rref 1,2,5;3,4,11');
  if ((await bundle.locator('table.matrix tr').count()) !== 2) throw new Error('matrix should have 2 rows');
  bundle = await ask(page, 'truth table A & !B | C');
  if ((await bundle.locator('table.truth tbody tr').count()) !== 8) throw new Error('truth table should have 8 rows');
  bundle = await ask(page, 'kmap vars=4; minterms=0,2,5,7,8,10,13,15');
  if ((await bundle.locator('table.kmap td').count()) !== 16) throw new Error('K-map should have 16 cells');
  if ((await bundle.locator('table.kmap td.grouped').count()) !== 8) throw new Error('both K-map groups should cover 8 cells');
  bundle = await ask(page, 'voltage divider 12 1000 2000');
  await expectShape(bundle.locator('svg.circuit'), 'data-shapes', 3, 'circuit drawing');
  await shot(page, 'visual-circuit');
});

test('a guided form from the catalog', async ({ page }) => {
  await page.getByRole('tab', { name: 'Topics and forms' }).click();
  await page.getByLabel('Domain', { exact: true }).selectOption('circuit');
  await page.getByLabel('Topic', { exact: true }).selectOption('voltage_divider');
  await page.getByLabel('Upper resistance (Ω)', { exact: true }).fill('2000');
  await page.getByRole('button', { name: 'Solve with the form' }).click();
  const bundle = await expectSuccess(await settled(page, '#view-topics'));
  const answer = await bundle.locator('pre.answer').innerText();
  if (!answer.includes('Vout = 6 V')) throw new Error(`guided divider answered ${answer}`);
  await page.getByLabel('Domain', { exact: true }).selectOption('linear_algebra');
  await page.getByLabel('Topic', { exact: true }).selectOption('determinant');
  await page.getByLabel('Matrix row 1 column 1', { exact: true }).fill('4');
  await page.getByRole('button', { name: 'Solve with the form' }).click();
  await page.locator('#view-topics pre.answer', { hasText: 'det(A) = 10' }).waitFor();
  await shot(page, 'guided-form');
});

test('errors are shown as the server gives them', async ({ page }) => {
  await page.getByRole('tab', { name: 'Topics and forms' }).click();
  await page.getByLabel('Domain', { exact: true }).selectOption('circuit');
  await page.getByLabel('Topic', { exact: true }).selectOption('voltage_divider');
  await page.getByLabel('Source voltage (V)', { exact: true }).fill('twelve');
  await page.getByRole('button', { name: 'Solve with the form' }).click();
  await page.locator('#view-topics .error', { hasText: 'Invalid finite number: twelve' }).waitFor();
});

test('circuit editor: place, wire, ground, analyse', async ({ page }) => {
  const tool = await openTool(page, 'Circuit editor');
  await loaded(tool, 'svg.drawing');
  const before = await expectShape(tool.locator('svg.drawing'), 'data-shapes', 475, 'schematic drawing');
  await tool.getByLabel('A click on the grid will', { exact: true }).selectOption('place');
  await tool.locator('svg.drawing').click({ position: { x: 24 + 32 * 8 + 2, y: 24 + 32 * 14 } });
  await tool.locator('pre.netlist', { hasText: 'R R3' }).waitFor();
  const placed = Number(await tool.locator('svg.drawing').getAttribute('data-shapes'));
  if (!(placed > before)) throw new Error('placing a part should add shapes');
  await tool.getByLabel('A click on the grid will', { exact: true }).selectOption('wire');
  await tool.locator('svg.drawing').click({ position: { x: 24 + 32 * 12, y: 24 + 32 * 14 } });
  await tool.locator('svg.drawing').click({ position: { x: 24 + 32 * 20, y: 24 + 32 * 12 } });
  await tool.getByRole('option', { name: /wire 6:/ }).waitFor({ state: 'attached' });
  await tool.getByLabel('A click on the grid will', { exact: true }).selectOption('ground');
  await tool.locator('svg.drawing').click({ position: { x: 24 + 32 * 8, y: 24 + 32 * 16 } });
  await page.waitForFunction(() => /^V V1 .*R R3 n\d+ 0 1k$/.test(document.querySelector('#tool-circuit pre.netlist').textContent));
  await tool.getByLabel('A click on the grid will', { exact: true }).selectOption('ground');
  await tool.locator('svg.drawing').click({ position: { x: 24 + 32 * 8, y: 24 + 32 * 16 } });
  await shot(page, 'tool-circuit-edited');
  await page.waitForFunction(() => !document.querySelector('#tool-circuit .circuit-info').textContent.includes('(8, 16)'));
  await tool.getByLabel('A click on the grid will', { exact: true }).selectOption('delete');
  await tool.locator('svg.drawing').click({ position: { x: 24 + 32 * 10, y: 24 + 32 * 14 } });
  await page.waitForFunction(() => !document.querySelector('#tool-circuit pre.netlist').textContent.includes('R3'));
  if (!(await tool.locator('pre.netlist').innerText()).includes('R R1')) throw new Error('netlist missing R1');
  await tool.getByRole('button', { name: 'Analyse this circuit' }).click();
  const bundle = await expectSuccess(await settled(page, '#tool-circuit'));
  await bundle.getByText('V(').first().waitFor();
  await shot(page, 'tool-circuit');
});

test('network analysis with a transient chart', async ({ page }) => {
  const tool = await openTool(page, 'Network analysis');
  await tool.getByLabel('Analysis', { exact: true }).selectOption('transient');
  await tool.getByRole('button', { name: 'Analyse' }).click();
  const bundle = await expectSuccess(await settled(page, '#tool-network'));
  await expectShape(bundle.locator('svg.chart'), 'data-points', 100, 'transient chart');
  await shot(page, 'tool-network');
});

for (const study of ['port', 'superposition', 'sweep', 'sensitivity']) {
  test(`network study: ${study}`, async ({ page }) => {
    const tool = await openTool(page, 'Network studies');
    await tool.getByLabel('Study', { exact: true }).selectOption(study);
    await tool.getByRole('button', { name: 'Run study' }).click();
    const bundle = await expectSuccess(await settled(page, '#tool-studies'));
    if (study === 'sweep') await expectShape(bundle.locator('svg.chart'), 'data-second-points', 2, 'sweep chart');
    else await bundle.locator('figure.visual').first().waitFor();
    await shot(page, `tool-study-${study}`);
  });
}

test('signals: all thirteen operations through their forms', async ({ page }) => {
  const tool = await openTool(page, 'Signals and systems');
  await loaded(tool, 'form');
  const picker = tool.getByLabel('Operation', { exact: true });
  await picker.locator('option').nth(12).waitFor({ state: 'attached' });
  const options = await picker.locator('option').evaluateAll((all) => all.map((o) => o.value));
  if (options.length !== 13) throw new Error(`expected 13 operations, found ${options.length}`);
  for (const op of options) {
    await picker.selectOption(op);
    await tool.getByRole('button', { name: 'Run' }).click();
    const bundle = await expectSuccess(await settled(page, '#tool-signals'));
    if (op !== 'laplace') await expectShape(bundle.locator('svg.chart'), 'data-points', 2, `${op} chart`);
    await shot(page, `tool-signals-${op}`);
  }
});

test('K-map editor: click cells, add a group, solve', async ({ page }) => {
  const tool = await openTool(page, 'K-map editor');
  for (const cell of [5, 7, 13, 15]) {
    await tool.locator(`td[data-cell="${cell}"] button`).click();
    await tool.locator(`td[data-cell="${cell}"] button`, { hasText: '1' }).waitFor();
  }
  await tool.getByLabel('picks it for a group', { exact: true }).check();
  for (const cell of [5, 7, 13, 15]) await tool.locator(`td[data-cell="${cell}"] button`).click();
  await tool.getByRole('button', { name: 'Add picked cells as a group' }).click();
  await tool.locator('.legend-list li', { hasText: 'B & D' }).waitFor();
  await tool.getByRole('button', { name: 'Solve the map' }).click();
  const bundle = await expectSuccess(await settled(page, '#tool-kmap'));
  if ((await bundle.locator('table.kmap td.grouped').count()) !== 4) throw new Error('solved map should show the 4 grouped cells');
  await shot(page, 'tool-kmap');
});

test('state machine: reduce, simulate and draw', async ({ page }) => {
  const tool = await openTool(page, 'State machine');
  await tool.getByRole('button', { name: 'Analyse machine' }).click();
  const bundle = await expectSuccess(await settled(page, '#tool-fsm'));
  await expectShape(bundle.locator('svg.drawing'), 'data-shapes', 3, 'state diagram');
  await bundle.getByText('Simulation outputs').waitFor();
  await shot(page, 'tool-fsm');
});

test('demo comparison: one record and a batch', async ({ page }) => {
  const tool = await openTool(page, 'Demo comparison');
  await tool.getByLabel('Topic', { exact: true }).selectOption({ label: 'engineering · Engineering units' });
  await tool.getByLabel('Expected answer (compared exactly)', { exact: true }).fill('2.2 kOhm = 2200 Ohm');
  await tool.getByRole('button', { name: 'Compare' }).click();
  await tool.getByText('Matches', { exact: true }).waitFor();
  await tool.getByRole('button', { name: 'Run batch' }).click();
  await tool.getByText(/\d+ of 1 match/).waitFor();
  await shot(page, 'tool-demo');
});

// Fields are checked as a person sees them: shown or not, whatever the markup says.
async function expectShown(tool, labels, shown, where) {
  for (const label of labels) {
    const visible = await tool.getByLabel(label, { exact: true }).isVisible();
    if (visible !== shown.includes(label)) throw new Error(`${where}: “${label}” is ${visible ? 'shown' : 'hidden'}`);
  }
}

test('network analysis shows only the fields of the chosen analysis', async ({ page }) => {
  const tool = await openTool(page, 'Network analysis');
  const labels = ['AC frequency (Hz)', 'Time step (s)', 'Steps (1–2000)', 'Observed node (blank = last)'];
  const shown = { dc: [], ac: ['AC frequency (Hz)'], transient: labels.slice(1) };
  for (const [analysis, expected] of Object.entries(shown)) {
    await tool.getByLabel('Analysis', { exact: true }).selectOption(analysis);
    await expectShown(tool, labels, expected, analysis);
  }
});

test('network studies show only the fields of the chosen study', async ({ page }) => {
  const tool = await openTool(page, 'Network studies');
  const labels = ['Steady state', 'Frequency (Hz; sweep start)', 'Observed node (blank = last)', 'Port + node', 'Port − node (blank = ground)',
    'Probe load resistance (Ω)', 'Probe load reactance (Ω)', 'Sweep end frequency (Hz)', 'Sweep points', 'Component tolerance (fraction)'];
  const [steady, frequency, observe, ...rest] = labels;
  const cases = [
    ['port', 'dc', [steady, ...rest.slice(0, 4)]],
    ['port', 'ac', [steady, frequency, ...rest.slice(0, 4)]],
    ['superposition', 'dc', [steady, observe]],
    ['sensitivity', 'dc', [steady, observe, rest[6]]],
    ['sweep', 'ac', [steady, frequency, observe, rest[4], rest[5]]],
  ];
  for (const [study, analysis, expected] of cases) {
    await tool.getByLabel('Study', { exact: true }).selectOption(study);
    await tool.getByLabel('Steady state', { exact: true }).selectOption(analysis);
    await expectShown(tool, labels, expected, `${study} in ${analysis}`);
  }
});

// The figure of a network result: its caption and the text of its tables.
async function networkFigure(bundle) {
  const figure = bundle.locator('figure.visual').first();
  const caption = await figure.locator('figcaption').last().innerText();
  const tables = (await figure.locator('table').allInnerTexts()).join('\n');
  return { caption, tables };
}

test('network results are captioned and written by what they show', async ({ page }) => {
  const tool = await openTool(page, 'Network analysis');
  await tool.getByLabel('Netlist (one element per line: R name a b value; ground is 0)', { exact: true })
    .fill('V V1 in 0 12\nR R1 in out 1k\nR R2 out mid 1k\nR R3 mid 0 1k\nC C1 out 0 1u');
  const seen = {};
  for (const analysis of ['dc', 'ac']) {
    await tool.getByLabel('Analysis', { exact: true }).selectOption(analysis);
    await tool.getByRole('button', { name: 'Analyse' }).click();
    seen[analysis] = await networkFigure(await expectSuccess(await settled(page, '#tool-network')));
    await shot(page, `tool-network-${analysis}`);
  }
  for (const [analysis, { caption }] of Object.entries(seen)) {
    if (/transient/i.test(caption)) throw new Error(`${analysis} result captioned “${caption}”`);
  }
  if (!seen.dc.caption.includes('DC operating point')) throw new Error(`DC caption: ${seen.dc.caption}`);
  if (!seen.ac.caption.includes('AC steady state')) throw new Error(`AC caption: ${seen.ac.caption}`);
  if (/\+ j0|e-1\d/.test(seen.dc.tables)) throw new Error(`DC tables carry “+ j0” or rounding noise:\n${seen.dc.tables}`);
  if (!/\bmid\s+4\n/.test(seen.dc.tables)) throw new Error(`DC node voltage of mid is not 4:\n${seen.dc.tables}`);
  if (!/∠−?\d+(\.\d+)?°/.test(seen.ac.tables)) throw new Error(`AC tables show no magnitude∠phase:\n${seen.ac.tables}`);
  // This network's AC solution carries parts of 1e-15 and below next to values of order 1e-2.
  if (/e-1\d/.test(seen.ac.tables)) throw new Error(`AC tables carry rounding noise:\n${seen.ac.tables}`);
  await tool.getByLabel('Analysis', { exact: true }).selectOption('ac');
  await tool.getByLabel('AC frequency (Hz)', { exact: true }).fill('1k');
  await tool.getByRole('button', { name: 'Analyse' }).click();
  await expectSuccess(await settled(page, '#tool-network'));
  const study = await openTool(page, 'Network studies');
  await study.getByLabel('Study', { exact: true }).selectOption('superposition');
  await study.getByRole('button', { name: 'Run study' }).click();
  const { caption, tables } = await networkFigure(await expectSuccess(await settled(page, '#tool-studies')));
  if (!/^Superposition of the sources — DC operating point$/.test(caption)) throw new Error(`superposition captioned “${caption}”`);
  if (/\+ j0/.test(tables)) throw new Error(`superposition tables carry “+ j0”:\n${tables}`);
});

// The title texts of a chart's axes and its tick labels along x.
async function axes(chart) {
  return chart.evaluate((svg) => ({
    x: svg.querySelector('.x-title')?.textContent ?? '',
    y: svg.querySelector('.y-title:not(.second)')?.textContent ?? '',
    y2: svg.querySelector('.y-title.second')?.textContent ?? null,
    second: Number(svg.dataset.secondPoints) > 0,
    xTicks: [...svg.querySelectorAll('text.tick:not(.second)')].filter((t) => Number(t.getAttribute('y')) > 250).map((t) => t.textContent),
  }));
}

test('charts title both axes with their units; log axes at decades; the FFT in hertz', async ({ page }) => {
  const tool = await openTool(page, 'Signals and systems');
  await loaded(tool, 'form');
  const picker = tool.getByLabel('Operation', { exact: true });
  const options = await picker.locator('option').evaluateAll((all) => all.map((o) => o.value));
  const seen = {};
  for (const op of options.filter((o) => o !== 'laplace')) {
    await picker.selectOption(op);
    await tool.getByRole('button', { name: 'Run' }).click();
    const bundle = await expectSuccess(await settled(page, '#tool-signals'));
    const a = seen[op] = await axes(bundle.locator('svg.chart'));
    if (!a.x || !a.y || a.x === 'x' || a.y === 'y') throw new Error(`${op}: axes titled “${a.x}” and “${a.y}”`);
    for (const title of [a.x, a.y, ...(a.second ? [a.y2] : [])]) {
      if (!/\(.+\)$/.test(title ?? '')) throw new Error(`${op}: axis title “${title}” has no unit`);
    }
  }
  const bode = seen.frequency_response;
  if (bode.y !== 'Gain (dB)' || bode.x !== 'Frequency (Hz)' || bode.y2 !== 'Unwrapped phase (°)') throw new Error(`Bode axes: ${JSON.stringify(bode)}`);
  for (const tick of ['10', '100', '1k', '10k']) if (!bode.xTicks.includes(tick)) throw new Error(`Bode x ticks ${bode.xTicks} lack ${tick}`);
  if (seen.generator.x !== 'Time (s)') throw new Error(`generator x axis: ${seen.generator.x}`);
  const fft = seen.fft;
  if (fft.x !== 'Frequency (Hz)') throw new Error(`FFT x axis: ${fft.x}`);
  const hertz = fft.xTicks.map(Number);
  if (!(Math.min(...hertz) <= -200 && Math.max(...hertz) >= 200)) throw new Error(`FFT x ticks are not in hertz at fs 1000: ${fft.xTicks}`);
  const study = await openTool(page, 'Network studies');
  await study.getByLabel('Study', { exact: true }).selectOption('sweep');
  await study.getByRole('button', { name: 'Run study' }).click();
  const sweep = await axes((await expectSuccess(await settled(page, '#tool-studies'))).locator('svg.chart'));
  if (sweep.x !== 'Frequency (Hz)' || sweep.y !== 'RMS node voltage (V)' || !sweep.xTicks.includes('10k')) throw new Error(`sweep axes: ${JSON.stringify(sweep)}`);
});

// Where a chart draws its highest main-series point, read back through its x tick labels, and
// the span of those labels.
async function drawnPeak(chart) {
  return chart.evaluate((svg) => {
    const ticks = [...svg.querySelectorAll('text.tick:not(.second)')].filter((t) => t.getAttribute('text-anchor') === 'middle')
      .map((t) => ({ px: Number(t.getAttribute('x')), value: Number(t.textContent) }));
    const [a, b] = [ticks[0], ticks.at(-1)];
    const value = (px) => a.value + ((px - a.px) * (b.value - a.value)) / (b.px - a.px);
    const points = [...svg.querySelectorAll('polyline.series.main')]
      .flatMap((line) => line.getAttribute('points').trim().split(/\s+/).map((p) => p.split(',').map(Number)));
    const top = points.reduce((best, p) => (p[1] < best[1] ? p : best));
    return { peak: value(top[0]), lowest: Math.min(...ticks.map((t) => t.value)), highest: Math.max(...ticks.map((t) => t.value)) };
  });
}

// A signals operation run through its form with some fields filled in.
async function runSignals(page, operation, values = {}) {
  const tool = await openTool(page, 'Signals and systems');
  await loaded(tool, 'form');
  await tool.getByLabel('Operation', { exact: true }).selectOption(operation);
  for (const [label, value] of Object.entries(values)) await tool.getByLabel(label, { exact: true }).fill(value);
  await tool.getByRole('button', { name: 'Run' }).click();
  await page.locator('#tool-signals .result .bundle, #tool-signals .result .error').first().waitFor({ timeout: 20000 });
  return expectSuccess(await settled(page, '#tool-signals'));
}

test('the FFT chart draws the peak at the frequency of the largest bin, for long signals too', async ({ page }) => {
  for (const n of [1024, 4096]) {
    // A 100 Hz cosine sampled at 1000 Hz, three digits a sample so that 4,096 of them fit a request.
    const samples = Array.from({ length: n }, (_, i) => Number(Math.cos((2 * Math.PI * 100 * i) / 1000).toPrecision(3))).join(',');
    for (const fs of [1000, 2000]) {
      const bundle = await runSignals(page, 'fft', { 'Samples x (comma-separated)': samples, 'Sample rate (Hz)': String(fs) });
      const answer = await bundle.locator('pre.answer').innerText();
      const k = Number(/Largest coefficient: index (\d+)/.exec(answer)?.[1]);
      const expected = Math.abs(((k > n / 2 ? k - n : k) * fs) / n);
      const caption = await bundle.locator('figure.visual figcaption').first().innerText();
      if (caption !== `Raw DFT magnitude versus frequency at fs = ${fs} Hz`) throw new Error(`${n} samples at ${fs} Hz: caption “${caption}”`);
      const drawn = await drawnPeak(bundle.locator('svg.chart'));
      if (!(Math.abs(Math.abs(drawn.peak) - expected) <= 0.5)) {
        throw new Error(`${n} samples at ${fs} Hz: peak drawn at ${drawn.peak.toFixed(2)} Hz, the largest bin is at ±${expected} Hz`);
      }
      if (Math.abs(expected - fs / 10) > fs / n) throw new Error(`${n} samples at ${fs} Hz: largest bin at ${expected} Hz`);
      if (drawn.lowest < -fs / 2 || drawn.highest > fs / 2) throw new Error(`${n} samples at ${fs} Hz: x axis from ${drawn.lowest} to ${drawn.highest} Hz`);
    }
  }
  await shot(page, 'tool-signals-fft-4096');
});

test('a gain of exactly zero does not flatten the response chart or jump its phase', async ({ page }) => {
  const bundle = await runSignals(page, 'digital_response');
  const chart = bundle.locator('svg.chart');
  const floor = Number(await chart.getAttribute('data-floor'));
  if (floor !== -80) throw new Error(`the gain axis floor is ${floor}, expected -80`);
  const { lowestTick, phases, secondPoints } = await chart.evaluate((svg) => ({
    lowestTick: Math.min(...[...svg.querySelectorAll('text.tick:not(.second)')].filter((t) => t.getAttribute('text-anchor') === 'end').map((t) => Number(t.textContent))),
    phases: [...svg.querySelectorAll('text.tick.second')].map((t) => Number(t.textContent)),
    secondPoints: Number(svg.dataset.secondPoints),
  }));
  if (lowestTick !== -80) throw new Error(`the lowest gain tick is ${lowestTick} dB`);
  // The phase falls to about −179°; a point at 0° would lift its axis to 0.
  if (secondPoints !== 127) throw new Error(`${secondPoints} phase points are drawn, expected 127 of 128`);
  if (Math.max(...phases) > -1e-9 && Math.max(...phases) !== 0) throw new Error(`phase ticks ${phases}`);
  await bundle.getByText('Values below -80 dB are drawn at -80 dB.').waitFor();
  await shot(page, 'tool-signals-digital-response');
});

// The answer the server sends to the workbench request of `topic` that `act` makes the page send.
async function answerOf(page, topic, act) {
  const [response] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith('/api/workbench') && JSON.parse(r.request().postData() ?? '{}').topic === topic),
    act(),
  ]);
  return response.json();
}

// Which values are zero the solver decides: an answer block shows its text as it was sent,
// rounding noise and all.
test('answer blocks show the answer as the solver wrote it', async ({ page }) => {
  const tool = await openTool(page, 'Signals and systems');
  await loaded(tool, 'form');
  for (const operation of ['fir_design', 'fft']) {
    await tool.getByLabel('Operation', { exact: true }).selectOption(operation);
    const sent = await answerOf(page, 'signals', () => tool.getByRole('button', { name: 'Run' }).click());
    const bundle = await expectSuccess(await settled(page, '#tool-signals'));
    if ((await bundle.locator('pre.answer').textContent()) !== sent.answer.text) throw new Error(`${operation} answer shown as ${await bundle.locator('pre.answer').textContent()}`);
  }
  const study = await openTool(page, 'Network studies');
  await study.getByLabel('Study', { exact: true }).selectOption('port');
  const sent = await answerOf(page, 'network_study', () => study.getByRole('button', { name: 'Run study' }).click());
  const port = await (await expectSuccess(await settled(page, '#tool-studies'))).locator('pre.answer').textContent();
  if (port !== sent.answer.text) throw new Error(`port answer shown as ${port}`);
  await shot(page, 'answer-numbers');
});

test('a form whose new values are refused no longer shows the result of the old ones', async ({ page }) => {
  await runSignals(page, 'fft');
  const tool = page.locator('#tool-signals');
  await tool.getByLabel('Sample rate (Hz)', { exact: true }).fill('');
  await tool.getByRole('button', { name: 'Run' }).click();
  await tool.getByText('Enter a value for Sample rate (Hz)').waitFor();
  if (await tool.locator('.result .bundle').count()) throw new Error('the FFT of the previous values is still shown');
  await page.getByRole('tab', { name: 'Topics and forms' }).click();
  await page.getByLabel('Domain', { exact: true }).selectOption('circuit');
  await page.getByLabel('Topic', { exact: true }).selectOption('voltage_divider');
  await page.getByRole('button', { name: 'Solve with the form' }).click();
  await expectSuccess(await settled(page, '#view-topics'));
  await page.getByLabel('Source voltage (V)', { exact: true }).fill('twelve');
  await page.getByRole('button', { name: 'Solve with the form' }).click();
  await page.locator('#view-topics .error', { hasText: 'Invalid finite number: twelve' }).waitFor();
  if (await page.locator('#view-topics .result .bundle').count()) throw new Error('the divider of the previous values is still shown');
});

test('the circuit editor shows the node voltages of its latest analysis only', async ({ page }) => {
  const tool = await openTool(page, 'Circuit editor');
  await loaded(tool, 'svg.drawing');
  await tool.getByLabel('Preset', { exact: true }).selectOption('rc');
  await tool.getByRole('button', { name: 'Load preset' }).click();
  await tool.locator('pre.netlist', { hasText: 'C C1' }).waitFor();
  const labels = () => tool.locator('svg.drawing .node-voltage').allTextContents();
  const seen = {};
  for (const analysis of ['ac', 'dc', 'transient']) {
    await tool.getByLabel('Analysis', { exact: true }).selectOption(analysis);
    await tool.getByRole('button', { name: 'Analyse this circuit' }).click();
    await expectSuccess(await settled(page, '#tool-circuit'));
    seen[analysis] = await labels();
  }
  if (!seen.ac.length || !seen.ac.every((l) => l.includes('∠'))) throw new Error(`AC labels: ${seen.ac.join('; ')}`);
  if (!seen.dc.length || seen.dc.some((l) => l.includes('∠'))) throw new Error(`DC labels: ${seen.dc.join('; ')}`);
  if (!seen.dc.includes('n2: 12 V')) throw new Error(`DC labels: ${seen.dc.join('; ')}`);
  if (seen.transient.length) throw new Error(`a transient run leaves labels on the drawing: ${seen.transient.join('; ')}`);
  await tool.getByLabel('Analysis', { exact: true }).selectOption('dc');
  await tool.getByRole('button', { name: 'Analyse this circuit' }).click();
  await expectSuccess(await settled(page, '#tool-circuit'));
  await tool.getByLabel('Preset', { exact: true }).selectOption('divider');
  await tool.getByRole('button', { name: 'Load preset' }).click();
  await tool.locator('pre.netlist', { hasText: 'R R2' }).waitFor();
  if (await tool.locator('.result .bundle').count()) throw new Error('the analysis of the previous circuit is still shown');
});

test('the K-map editor starts a new pick once a group is added', async ({ page }) => {
  const kmap = await openTool(page, 'K-map editor');
  for (const cell of [0, 2, 8, 10, 5, 7, 13, 15]) {
    await kmap.locator(`td[data-cell="${cell}"] button`).click();
    await kmap.locator(`td[data-cell="${cell}"] button`, { hasText: '1' }).waitFor();
  }
  await kmap.getByLabel('picks it for a group').check();
  for (const group of [[0, 2, 8, 10], [5, 7, 13, 15]]) {
    for (const cell of group) await kmap.getByRole('button', { name: new RegExp(`^Cell ${cell}, value 1`) }).click();
    await kmap.getByText(`Picked cells: ${group.join(', ')}`).waitFor();
    await kmap.getByRole('button', { name: 'Add picked cells as a group' }).click();
    await kmap.getByText('Picked cells: none').waitFor();
  }
  if (await kmap.locator('.error').count()) throw new Error(await kmap.locator('.error').first().innerText());
  if ((await kmap.locator('.legend-list li').count()) !== 2) throw new Error('both groups should be listed');
});

test('an example offered after a failed question is written as a question that means it', async ({ page }) => {
  await page.getByRole('tab', { name: 'Ask a question' }).click();
  await page.getByLabel('Your question', { exact: true }).fill('voltage divider 12 1000');
  await page.getByRole('button', { name: 'Solve', exact: true }).click();
  const reading = page.locator('#view-ask .reading');
  await reading.getByText('The question could not be read').waitFor();
  await reading.locator('button.example', { hasText: '12 1000 2000' }).click();
  const shown = await (await expectSuccess(await settled(page, '#view-ask'))).locator('pre.answer').innerText();
  if (await reading.getByText('The question could not be read').count()) throw new Error('the failed reading is still shown beside the example’s answer');
  const written = await page.getByLabel('Your question', { exact: true }).inputValue();
  const identified = await page.evaluate((input) => fetch('/api/identify', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ input }) }).then((r) => r.json()), written);
  const reading0 = identified.candidates?.[0] ?? {};
  if (identified.status !== 'identified' || reading0.domain !== 'circuit' || reading0.topic !== 'voltage_divider' || reading0.input !== '12 1000 2000') {
    throw new Error(`the box holds “${written}”, read as ${JSON.stringify(identified)}`);
  }
  await page.locator('#view-ask .result').evaluate((node) => node.replaceChildren());
  await page.getByRole('button', { name: 'Solve', exact: true }).click();
  const again = await expectSuccess(await settled(page, '#view-ask'));
  if ((await again.locator('pre.answer').innerText()) !== shown) throw new Error(`solving the box again answers ${await again.locator('pre.answer').innerText()}`);
  if (!(await again.locator('.where').innerText()).includes('circuit · voltage_divider')) throw new Error('solved as another topic');
});

test('an example the box alone would read otherwise keeps its topic while it stands unchanged', async ({ page }) => {
  const box = page.getByLabel('Your question', { exact: true });
  await box.fill('RC 10 1000');
  await page.getByRole('button', { name: 'Solve', exact: true }).click();
  const reading = page.locator('#view-ask .reading');
  await reading.getByText('The question could not be read').waitFor();
  await reading.locator('button.example').click();
  const first = await expectSuccess(await settled(page, '#view-ask'));
  const shown = await first.locator('pre.answer').innerText();
  const where = await first.locator('.where').innerText();
  const written = await box.inputValue();
  const identified = await page.evaluate((input) => fetch('/api/identify', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ input }) }).then((r) => r.json()), written);
  const read = identified.candidates?.[0] ?? {};
  const same = identified.status === 'identified' && read.domain === 'circuit' && read.topic === 'rc_transient' && read.input === written;
  const pin = page.getByText('Solved as circuit · rc_transient while the question reads as written here.');
  if (!same && !(await pin.isVisible())) throw new Error(`the box holds “${written}”, read as ${JSON.stringify(identified)}, and keeps no topic`);
  await page.locator('#view-ask .result').evaluate((node) => node.replaceChildren());
  await page.getByRole('button', { name: 'Solve', exact: true }).click();
  const again = await expectSuccess(await settled(page, '#view-ask'));
  if ((await again.locator('pre.answer').innerText()) !== shown) throw new Error(`solving the box again answers ${await again.locator('pre.answer').innerText()}`);
  if ((await again.locator('.where').innerText()) !== where) throw new Error(`solved as ${await again.locator('.where').innerText()}, shown as ${where}`);
  if (!same) {
    await box.fill(`${written} `.trim() + '0');
    if (await pin.isVisible()) throw new Error('an edited question still keeps the example’s topic');
  }
});

test('guided forms take engineering suffixes and echo numbers as typed', async ({ page }) => {
  await page.getByRole('tab', { name: 'Topics and forms' }).click();
  await page.getByLabel('Domain', { exact: true }).selectOption('circuit');
  await page.getByLabel('Topic', { exact: true }).selectOption('voltage_divider');
  await page.getByLabel('Upper resistance (Ω)', { exact: true }).fill('2k');
  await page.getByRole('button', { name: 'Solve with the form' }).click();
  const bundle = await expectSuccess(await settled(page, '#view-topics'));
  if (!(await bundle.locator('pre.answer').innerText()).includes('Vout = 6 V')) throw new Error('2k was not read as 2000');
  await page.getByLabel('Topic', { exact: true }).selectOption('rc_transient');
  await page.getByRole('button', { name: 'Solve with the form' }).click();
  await expectSuccess(await settled(page, '#view-topics'));
  const echo = await page.locator('#view-topics p.muted', { hasText: 'Input sent to the solver' }).innerText();
  if (!echo.includes('RC 10 1000 0.000001 0.001')) throw new Error(`echo: ${echo}`);
});

test('K-map groups and state tables read as a person writes them', async ({ page }) => {
  const tool = await openTool(page, 'K-map editor');
  for (const cell of [0, 2, 8, 10]) {
    await tool.locator(`td[data-cell="${cell}"] button`).click();
    await tool.locator(`td[data-cell="${cell}"] button`, { hasText: '1' }).waitFor();
  }
  await tool.getByRole('button', { name: 'Solve the map' }).click();
  const bundle = await expectSuccess(await settled(page, '#tool-kmap'));
  const steps = await bundle.locator('.steps').innerText();
  if (steps.includes('{"cells"')) throw new Error(`raw group record in the steps:\n${steps}`);
  if (!steps.includes('Group 1: !B & !D — cells 0, 2, 8, 10')) throw new Error(`group step missing:\n${steps}`);
  const fsm = await openTool(page, 'State machine');
  await fsm.getByRole('button', { name: 'Analyse machine' }).click();
  const machine = await expectSuccess(await settled(page, '#tool-fsm'));
  for (const caption of ['Reduced transition table', 'Supplied transition table']) {
    const heads = await machine.locator('table', { has: page.locator('caption', { hasText: caption }) }).locator('th').allInnerTexts();
    if (heads.join(' | ') !== 'state | input | next | output') throw new Error(`${caption}: ${heads.join(' | ')}`);
  }
});

test('every example question solves', async ({ page }) => {
  const examples = page.locator('#view-ask .example-list button');
  await examples.first().waitFor();
  const count = await examples.count();
  if (count < 8) throw new Error(`only ${count} example questions`);
  const domains = new Set();
  for (let i = 0; i < count; ++i) {
    const text = await examples.nth(i).innerText();
    await page.locator('#view-ask .result').evaluate((node) => node.replaceChildren());
    await examples.nth(i).click();
    const bundle = await expectSuccess(await settled(page, '#view-ask'));
    domains.add((await bundle.locator('.where').innerText()).split(' · ')[0]);
    if ((await page.getByLabel('Your question', { exact: true }).inputValue()) !== text) throw new Error(`example “${text}” did not fill the question`);
  }
  if (domains.size !== count) throw new Error(`examples cover ${domains.size} domains: ${[...domains]}`);
});

test('a question that cannot be read says why and offers no failing solve', async ({ page }) => {
  await page.getByLabel('Your question', { exact: true }).fill('minimise F(A,B,C,D) = sum m(0,2,8,10)');
  await page.getByRole('button', { name: 'Solve', exact: true }).click();
  const reading = page.locator('#view-ask .reading');
  await reading.getByText('The question could not be read').waitFor();
  await reading.getByText('Each equation needs exactly one equals sign').waitFor();
  if (await reading.getByRole('button', { name: /^Solve as/ }).count()) throw new Error('a solve button is offered for a reading that fails');
  await shot(page, 'ask-unreadable');
  await reading.locator('button.example').click();
  await expectSuccess(await settled(page, '#view-ask'));
  await page.getByLabel('Your question', { exact: true }).fill('1,2;3,4');
  await page.getByRole('button', { name: 'Solve', exact: true }).click();
  await reading.getByText('Matrix data alone does not specify an operation', { exact: false }).waitFor();
  if (await reading.getByRole('button', { name: /^Solve as/ }).count()) throw new Error('a solve button is offered without a reading');
});

test('circuit editor: palette beside the grid, Clear, node voltages on the drawing', async ({ page }) => {
  const tool = await openTool(page, 'Circuit editor');
  await loaded(tool, 'svg.drawing');
  for (const label of ['Part', 'Value (SI prefix allowed)', 'Orientation']) {
    if (!(await tool.getByLabel(label, { exact: true }).isVisible())) throw new Error(`${label} is not shown beside the grid`);
  }
  await tool.getByRole('button', { name: 'Analyse this circuit' }).click();
  await expectSuccess(await settled(page, '#tool-circuit'));
  const voltages = await tool.locator('svg.drawing .node-voltage').allTextContents();
  if (voltages.join('; ') !== 'n1: 12 V; n2: 8 V') throw new Error(`node voltages on the drawing: ${voltages.join('; ')}`);
  await legible(page, 'circuit editor');
  await shot(page, 'tool-circuit-voltages');
  await tool.getByRole('button', { name: 'Clear', exact: true }).click();
  await page.waitForFunction(() => document.querySelector('#tool-circuit pre.netlist').textContent === '');
  await tool.getByLabel('Part', { exact: true }).selectOption('C');
  await tool.getByLabel('Orientation', { exact: true }).selectOption('vertical');
  await tool.locator('svg.drawing').click({ position: { x: 24 + 32 * 8, y: 24 + 32 * 4 } });
  await tool.locator('pre.netlist', { hasText: /^C C1 \S+ \S+ 1u$/ }).waitFor();
  if (!(await tool.getByRole('option', { name: /C1 \(C 1u\)/ }).count())) throw new Error('the placed capacitor is not listed');
});

// At phone width nothing is wider than the window (wide parts scroll in their own box) and
// no chart or drawing text is drawn smaller than 11 CSS pixels.
async function fitsPhone(page, where) {
  const width = await page.evaluate(() => Math.max(document.documentElement.scrollWidth, document.body.scrollWidth));
  if (width > phone.width) throw new Error(`${where}: the page is ${width}px wide in a ${phone.width}px window`);
  await legible(page, where);
}

async function legible(page, where) {
  const small = await page.evaluate(() => [...document.querySelectorAll('svg text')]
    .filter((t) => { const r = t.getBoundingClientRect(); return r.width > 0 && r.height > 0; })
    .map((t) => { const m = t.getScreenCTM(); return { text: t.textContent, px: parseFloat(getComputedStyle(t).fontSize) * Math.hypot(m.a, m.b) }; })
    .filter((t) => t.px < 10.99));
  if (small.length) throw new Error(`${where}: text below 11px: ${small.slice(0, 5).map((t) => `“${t.text}” ${t.px.toFixed(1)}px`).join(', ')}`);
}

// Every part of a result view belongs to its latest run: the tester's sequence on the Topics
// page, the same in the question box, and a slow answer overtaken by a newer run.
test('a result view shows only its latest run', async ({ page }) => {
  await page.getByRole('tab', { name: 'Topics and forms' }).click();
  await page.getByLabel('Domain', { exact: true }).selectOption('circuit');
  await page.getByLabel('Topic', { exact: true }).selectOption('voltage_divider');
  await page.getByLabel('Source voltage (V)', { exact: true }).fill('9');
  await page.getByLabel('Upper resistance (Ω)', { exact: true }).fill('4.7k');
  await page.getByLabel('Lower resistance (Ω)', { exact: true }).fill('10k');
  await page.getByRole('button', { name: 'Solve with the form' }).click();
  await expectSuccess(await settled(page, '#view-topics'));
  if (!(await page.locator('#view-topics code', { hasText: '9 4700 10000' }).count())) throw new Error('the guided solve did not echo its input');
  await page.getByText('Advanced: type the input text').click();
  await page.getByLabel('Input text', { exact: true }).fill('12 1000 1000');
  await page.getByRole('button', { name: 'Solve this text' }).click();
  await page.locator('#view-topics pre.answer', { hasText: 'Vout = 6 V' }).waitFor();
  const text = await page.locator('#view-topics').innerText();
  if (/Input sent to the solver|9 4700 10000/.test(text)) throw new Error('the guided run’s input line is still shown above the typed run’s answer');
  if ((await page.locator('#view-topics .bundle').count()) !== 1) throw new Error('more than one answer is shown');

  // The question box: a refused reading leaves nothing of the answer before it.
  await ask(page, 'differentiate x^3 + 2x');
  await page.getByLabel('Your question', { exact: true }).fill('1,2;3,4');
  await page.getByRole('button', { name: 'Solve', exact: true }).click();
  await page.locator('#view-ask .reading', { hasText: 'Matrix data alone does not specify an operation' }).waitFor();
  if (await page.locator('#view-ask .bundle, #view-ask svg.chart').count()) throw new Error('the derivative and its chart are still shown');

  // A slow solve overtaken by a newer one never lands beside it.
  let held = true;
  await page.route('**/api/solve', async (route) => {
    if (held) { held = false; await new Promise((done) => setTimeout(done, 1500)); }
    await route.continue();
  });
  await page.getByRole('tab', { name: 'Topics and forms' }).click();
  await page.getByLabel('Input text', { exact: true }).fill('12 1000 2000');
  await page.getByRole('button', { name: 'Solve this text' }).click();
  await page.getByLabel('Input text', { exact: true }).fill('10 1000 1000');
  await page.getByRole('button', { name: 'Solve this text' }).click();
  await page.locator('#view-topics pre.answer', { hasText: 'Vout = 5 V' }).waitFor();
  await page.waitForTimeout(2000);
  const answers = await page.locator('#view-topics pre.answer').allInnerTexts();
  if (answers.length !== 1 || !answers[0].includes('Vout = 5 V')) throw new Error(`after the slow run ended the page shows ${JSON.stringify(answers)}`);
});

// A list of `count` samples of a ±1.5 signal, each with the `needs` digits after the decimal
// point that its value has, typed with `typed` digits (zeros after the ones it needs).
function sampleText(count, needs, typed = needs) {
  return Array.from({ length: count }, (_, i) => {
    const value = (1.5 * Math.sin(i * 0.37 + 0.2)).toFixed(needs);
    return typed === needs ? value : `${value}${needs ? '' : '.'}${'0'.repeat(typed - needs)}`;
  }).join(', ');
}

const utf8 = (text) => new TextEncoder().encode(text).length;

// What a refused list is told: the form's byte budget (from the workbench) or the request's
// (from the page), then how many of its values fit and, where fewer digits keep every value,
// with how many digits after the decimal point they all fit.
const budgetRefusal = /^Error: (?:Form text exceeds the interactive input budget: Samples x \(comma-separated\) is (\d+) bytes, (\d+) over the limit of (24000) bytes\.|The request of this form is (\d+) bytes, (\d+) over the limit of (32768) bytes for one request to the local app\. Within that limit and the form's own of 24000 bytes for Samples x \(comma-separated\):) (?:At the digits given, the first (\d+) of its (\d+) values fit|It holds (\d+) values, more than the 4096 a signals operation reads from one list; at the digits given, the first (\d+) fit)(?:; to keep (?:all )?(\d+), write each with at most (\d+) digits after the decimal point)?\.$/;

function readRefusal(message) {
  const m = budgetRefusal.exec(message);
  if (!m) return null;
  const [size, over, limit] = (m[1] ? m.slice(1, 4) : m.slice(4, 7)).map(Number);
  const [count, fitting] = m[7] ? [Number(m[8]), Number(m[7])] : [Number(m[9]), Number(m[10])];
  return { size, over, limit, count, fitting, kept: m[11] && Number(m[11]), digits: m[12] === undefined ? null : Number(m[12]) };
}

// FFT sample lists over a limit. Each refusal names the limit that binds first (the 4,096
// values of a signals list before any byte budget) and how far over the text is; it advises
// fewer digits after the decimal point only where every value stays as it is (a ±1.5 signal at
// 2 decimals is never told 0). Following either advice runs the transform, and the digits
// advised give the same answer as the values written with the digits they need.
atBothSizes('a sample list over a limit names the limit that binds first and advice that can be followed', async ({ page }) => {
  const tool = await openTool(page, 'Signals and systems');
  await loaded(tool, 'form');
  await tool.getByLabel('Operation', { exact: true }).selectOption('fft');
  const field = tool.getByLabel('Samples x (comma-separated)', { exact: true });
  const pad = tool.getByLabel('Zero pad non-power-of-two input?', { exact: true });
  async function run(text) {
    await field.fill(text);
    await tool.getByRole('button', { name: 'Run' }).click();
    return expectSuccess(await settled(page, '#tool-signals'));
  }
  const cases = [
    // [values, digits each needs, digits typed, the limit met, whether fewer digits are advised]
    [8192, 2, 2, 32768, false],
    [4096, 3, 3, 24000, false],
    [4096, 6, 6, 32768, false],
    [4096, 1, 3, 24000, true],
    [4096, 1, 6, 32768, true],
    [6000, 1, 4, 32768, true],
  ];
  for (const [count, needs, typed, limit, fewer] of cases) {
    const where = `${count} values needing ${needs} of ${typed} digits`;
    await pad.selectOption('false');
    const text = sampleText(count, needs, typed);
    await field.fill(text);
    await tool.getByRole('button', { name: 'Run' }).click();
    const error = tool.locator('.status .error');
    await error.waitFor();
    const message = (await error.innerText()).replace(/\s+/g, ' ').trim();
    const told = readRefusal(message);
    if (!told) throw new Error(`${where}: “${message}”`);
    if (told.limit !== limit || told.size - limit !== told.over || (limit === 24000 && told.size !== utf8(text))) throw new Error(`${where}: ${told.size} bytes, ${told.over} over ${told.limit}`);
    const keep = Math.min(count, 4096);
    if (told.count !== count || !(told.fitting > 0 && told.fitting <= keep)) throw new Error(`${where}: “${message}”`);
    if ((told.digits !== null) !== fewer) throw new Error(`${where}: ${fewer ? 'no digits' : 'digits'} advised: “${message}”`);
    if (fewer && !(told.digits >= needs && told.digits < typed && told.kept === keep)) throw new Error(`${where}: “${message}”`);
    if (limit === 24000) {
      const first = (k) => utf8(text.split(', ').slice(0, k).join(', '));
      if (first(told.fitting) > 24000 || (told.fitting < keep && first(told.fitting + 1) <= 24000)) throw new Error(`${where}: ${told.fitting} values said to fit`);
    }
    if (await tool.locator('.result .bundle').count()) throw new Error('a result is shown beside the refusal');
    await shot(page, `signals-refused-${count}-${needs}-of-${typed}`);
    await pad.selectOption('true');
    await run(text.split(', ').slice(0, told.fitting).join(', '));
    if (fewer) {
      const shorter = await run(sampleText(keep, needs, told.digits));
      const needed = await run(sampleText(keep, needs));
      if ((await shorter.locator('pre.answer').innerText()) !== (await needed.locator('pre.answer').innerText())) throw new Error(`${where}: ${told.digits} digits changed the values`);
    }
  }
  // One sample more than the transform takes, in few bytes: the solver's own limit.
  await pad.selectOption('false');
  await field.fill(sampleText(4097, 0));
  await tool.getByRole('button', { name: 'Run' }).click();
  await tool.locator('.result .error', { hasText: 'Too many samples; maximum 4096; 4097 given, 1 over: remove 1 of them' }).waitFor();
});

// The page and the workbench give one advice: for texts over the form's budget that the page
// sends, the page's own advice is the workbench's word for word.
test('the page advises on a list of numbers as the workbench does', async ({ page }) => {
  const separated = (count, value, separator) => Array(count).fill(value).join(separator);
  const texts = [
    sampleText(4096, 3), sampleText(4096, 1, 3), sampleText(2600, 2, 6), separated(5000, '0.50', ', '), separated(13000, '1', ' '),
    `[${separated(4000, '1', '     ')}]]]]]]`, 'x'.repeat(25000), separated(5000, '9.96', ' '),
  ];
  const pairs = await page.evaluate(async (all) => {
    const { adviceFor, bytes } = await import('/js/limits.js');
    const post = (topic, input) => fetch('/api/workbench', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ domain: 'workbench', topic, input, payload: '' }) }).then((r) => r.json());
    const out = [];
    for (const text of all) {
      const server = await post('engineering_input', JSON.stringify({ operation: 'fft', values: { x: text, fs: '1000', window: 'rectangular', pad: 'false' } }));
      out.push([adviceFor(text, (t) => bytes(t) <= 24000, bytes(text) - 24000), server.answer?.text ?? JSON.stringify(server)]);
    }
    return out;
  }, texts);
  for (const [own, server] of pairs) {
    if (!server.endsWith(` bytes. ${own}`)) throw new Error(`the page says “${own}”, the workbench “${server}”`);
  }
  const written = await page.evaluate(async () => {
    const { withDigits } = await import('/js/limits.js');
    return [['2.500', 1], ['-0.50', 1], ['.000', 0], ['3.00', 0], ['1.50e-3', 1], ['7', 0], ['12.30', 2]].map(([t, d]) => withDigits(t, d));
  });
  if (written.join(' ') !== '2.5 -0.5 0 3 1.5e-3 7 12.30') throw new Error(`written as ${written.join(' ')}`);
});

test('a question longer than the solver reads says by how much', async ({ page }) => {
  await page.getByLabel('Your question', { exact: true }).fill(`solve ${'x + '.repeat(1250)}1 = 2`);
  await page.getByRole('button', { name: 'Solve', exact: true }).click();
  await page.locator('#view-ask .reading .error', { hasText: 'The question is 5011 bytes, 915 over the limit of 4096 bytes that the solver reads. Shorten it by at least 915 bytes.' }).waitFor();
});

// A question whose topic is read but whose solve fails gets the offered example too, written
// as a question of that topic, and that example solves.
test('a read question whose solve fails is offered its topic’s example', async ({ page }) => {
  for (const [question, topic] of [['find the tangent line to y = x^2 + 1 at x = 2', 'tangent_line'], ['limit of (x^2-16)/(x-4) as x approaches 4', 'limits']]) {
    await page.getByRole('tab', { name: 'Ask a question' }).click();
    await page.getByLabel('Your question', { exact: true }).fill(question);
    await page.getByRole('button', { name: 'Solve', exact: true }).click();
    const reading = page.locator('#view-ask .reading');
    await reading.getByText(`calculus · ${topic}`).first().waitFor();
    const offer = reading.locator('button.example');
    await offer.waitFor();
    if (!(await page.locator('#view-ask .result .bundle.status-error').count())) throw new Error(`“${question}” did not show why its solve failed`);
    await offer.click();
    const bundle = await expectSuccess(await settled(page, '#view-ask'));
    if (!(await bundle.locator('.where').innerText()).includes(`calculus · ${topic}`)) throw new Error(`the example of ${topic} was solved as another topic`);
    if (await reading.locator('button.example').count()) throw new Error('the offer is still shown beside the example’s answer');
  }
});

// In every gain chart the floor, and the axis's end, lie at most 120 dB below the highest gain.
test('gain charts end at most 120 dB below their peak', async ({ page }) => {
  const cases = [
    ['frequency_response', { 'Numerator coefficients · descending powers of s': '1', 'Denominator coefficients · descending powers of s': '1e-12,1e-8,1e-4,1', 'Minimum frequency (Hz)': '1', 'Maximum frequency (Hz)': '1000000' }],
    ['digital_response', { 'Numerator b[0], b[1], … (delay coefficients)': '1,0,1', 'Denominator a[0], a[1], … (delay coefficients)': '1', 'Plot samples (2–512)': '129' }],
    ['digital_response', { 'Numerator b[0], b[1], … (delay coefficients)': '0.25,0.5,0.25', 'Denominator a[0], a[1], … (delay coefficients)': '1' }],
    ['fir_design', {}],
  ];
  for (const [operation, values] of cases) {
    const bundle = await runSignals(page, operation, values);
    const chart = bundle.locator('svg.chart').first();
    const floor = Number(await chart.getAttribute('data-floor'));
    const low = Number(await chart.getAttribute('data-y-low'));
    // The gains as the server computed them, for the same form.
    const gains = await page.evaluate(async (request) => {
      const prepared = await fetch('/api/workbench', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ domain: 'workbench', topic: 'engineering_input', input: JSON.stringify(request), payload: '' }) }).then((r) => r.json());
      const answer = await fetch('/api/workbench', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ domain: 'workbench', topic: 'signals', input: JSON.stringify(prepared.input), payload: '' }) }).then((r) => r.json());
      return JSON.parse(answer.visual).points.map((p) => p[1]);
    }, { operation, values: await formValues(page, '#tool-signals form') });
    const top = Math.max(...gains);
    if (!(top - floor <= 120 && top - low <= 120)) throw new Error(`${operation} ${JSON.stringify(values)}: peak ${top} dB, floor ${floor} dB, axis from ${low} dB`);
    if (low !== floor) throw new Error(`${operation}: the axis starts at ${low} dB below its floor ${floor} dB`);
  }
});

// A circuit sent from the circuit editor with “Run a study on it” is the one the studies view
// shows and studies, every study of it, whether the view was open before or not; a study of
// the circuit sent before is no longer shown.
atBothSizes('a study opened from the circuit editor studies the editor’s circuit', async ({ page }) => {
  const netlistLabel = 'Netlist (one element per line: R name a b value; ground is 0)';
  for (const [preset, part] of [['rc', 'C C1'], ['rlc', 'L L1']]) {
    const editor = await openTool(page, 'Circuit editor');
    await loaded(editor, 'svg.drawing');
    await editor.getByLabel('Preset', { exact: true }).selectOption(preset);
    await editor.getByRole('button', { name: 'Load preset' }).click();
    await editor.locator('pre.netlist', { hasText: part }).waitFor();
    const netlist = await editor.locator('pre.netlist').textContent();
    await editor.getByRole('link', { name: 'Run a study on it' }).click();
    const studies = page.locator('#tool-studies');
    await studies.waitFor({ state: 'visible' });
    if ((await studies.getByLabel(netlistLabel, { exact: true }).inputValue()) !== netlist) throw new Error(`the ${preset} circuit is not the netlist studied`);
    await studies.getByText('The netlist of the circuit editor’s circuit.').waitFor();
    if (await studies.locator('.result .bundle').count()) throw new Error('a study of the circuit sent before is still shown');
    for (const study of ['port', 'superposition', 'sweep', 'sensitivity']) {
      await studies.getByLabel('Study', { exact: true }).selectOption(study);
      const request = page.waitForRequest((r) => r.url().endsWith('/api/workbench') && JSON.parse(r.postData()).topic === 'network_study');
      await studies.getByRole('button', { name: 'Run study' }).click();
      if (JSON.parse((await request).postData()).input !== netlist) throw new Error(`the ${study} study was sent another netlist`);
      const bundle = await expectSuccess(await settled(page, '#tool-studies'));
      if (study === 'port' && !(await bundle.locator('pre.answer').textContent()).startsWith('Port: n2 (+) to 0 (−)')) throw new Error(`port of ${preset}: ${await bundle.locator('pre.answer').textContent()}`);
    }
    await shot(page, `study-of-editor-${preset}`);
  }
});

// Choosing a map size starts a blank map of that size, picks cleared; its text form and
// “Solve the map” are that map's.
atBothSizes('the K-map size control applies the size it shows', async ({ page }) => {
  const tool = await openTool(page, 'K-map editor');
  await tool.locator('td[data-cell="15"]').waitFor();
  const byValue = tool.getByLabel('changes its value', { exact: true });
  const byPick = tool.getByLabel('picks it for a group', { exact: true });
  for (const n of [3, 2, 5, 4]) {
    await byValue.check();
    await tool.locator('td[data-cell="2"] button').click();
    await tool.locator('td[data-cell="2"] button', { hasText: '1' }).waitFor();
    await byPick.check();
    await tool.locator('td[data-cell="0"] button').click();
    await tool.getByText('Picked cells: 0').waitFor();
    await tool.getByLabel('Map size', { exact: true }).selectOption(String(n));
    await tool.locator('code.kmap-text', { hasText: `vars=${n}; minterms=; dc=` }).waitFor();
    if ((await tool.locator('.kmap-area td[data-cell]').count()) !== 2 ** n) throw new Error(`${n} variables: ${await tool.locator('.kmap-area td[data-cell]').count()} cells`);
    if (await tool.locator('.kmap-area td.v1').count()) throw new Error(`the map of ${n} variables is not blank`);
    await tool.getByText('Picked cells: none').waitFor();
    await byValue.check();
    await tool.locator('td[data-cell="1"] button').click();
    await tool.locator('code.kmap-text', { hasText: `vars=${n}; minterms=1; dc=` }).waitFor();
    const solved = await answerOf(page, 'kmap_solve', () => tool.getByRole('button', { name: 'Solve the map' }).click());
    const bundle = await expectSuccess(await settled(page, '#tool-kmap'));
    if (JSON.parse(solved.visual).variables !== n || (await bundle.locator('table.kmap td').count()) !== 2 ** n) throw new Error(`“Solve the map” solved another map than the ${n}-variable one`);
  }
  await shot(page, 'kmap-sizes');
});

// The node and branch tables of a network, read by row: {row name: {column: cell text}}.
async function networkTables(bundle) {
  return bundle.locator('figure.visual table').evaluateAll((tables) => Object.fromEntries(tables.map((t) => {
    const heads = [...t.querySelectorAll('thead th')].map((th) => th.textContent);
    const rows = [...t.querySelectorAll('tbody tr')].map((tr) => Object.fromEntries([...tr.children].map((td, i) => [heads[i], td.textContent])));
    return [t.querySelector('caption')?.textContent ?? '', Object.fromEntries(rows.map((r) => [r.node ?? r.component ?? r.quantity, r]))];
  })));
}

// Tables show each value with the digits the solver gave it, as its answer does: a value far
// below the table's largest is shown, never made 0 by the page.
atBothSizes('tables show each value with the digits the solver gave it', async ({ page }) => {
  const tool = await openTool(page, 'Network analysis');
  const cases = [
    ['V V1 a 0 10\nR R1 a 0 1\nR R2 a b 1000G\nR R3 b 0 1', 'dc'],
    ['V V1 a 0 10\nR R1 a 0 1\nR R2 a b 10meg\nR R3 b 0 1', 'dc'],
    ['V V1 in 0 12\nR R1 in out 1k\nR R2 out mid 1k\nR R3 mid 0 1k\nC C1 out 0 1u', 'ac'],
  ];
  for (const [netlist, analysis] of cases) {
    await tool.getByLabel('Netlist (one element per line: R name a b value; ground is 0)', { exact: true }).fill(netlist);
    await tool.getByLabel('Analysis', { exact: true }).selectOption(analysis);
    await tool.getByRole('button', { name: 'Analyse' }).click();
    const bundle = await expectSuccess(await settled(page, '#tool-network'));
    const answer = await bundle.locator('pre.answer').textContent();
    const tables = await networkTables(bundle);
    const nodes = tables['Node voltages (V)'];
    const branches = tables['Branches: voltage (V), current (A), power absorbed (W)'];
    // Each value of the answer, "V(b) = 9.99999999999e-12 V", is its table cell; the table
    // leaves out an imaginary part that is exactly zero and adds the phasor in AC.
    for (const [, kind, name, value] of answer.matchAll(/^([VI])\((\w+)\) = (.+) [VA]$/gm)) {
      const cell = kind === 'V' ? nodes[name]?.voltage : branches[name]?.current;
      const rect = cell?.split('  (')[0].replace(' − j', ' - j');
      if (rect !== value.replace(/ \+ j0$/, '')) throw new Error(`${kind}(${name}) = ${value} in the answer, “${cell}” in its table`);
    }
    if (netlist.includes('1000G')) {
      for (const cell of [nodes.b.voltage, branches.R2.current, branches.R3.current]) if (cell !== '9.99999999999e-12') throw new Error(`a table shows ${cell}`);
    }
    if (netlist.includes('10meg')) {
      const exact = (10 / (1e7 + 1)) ** 2;
      const shown = Number(branches.R3.power);
      if (!(Math.abs(shown / exact - 1) < 1e-11)) throw new Error(`R3 absorbs ${exact} W, its table shows ${branches.R3.power}`);
    }
  }
  await shot(page, 'tables-digits');
});

// The figure of %.12g, as the solver writes numbers, for values that test its corners.
test('the page writes numbers as the solver does', async ({ page }) => {
  const cases = [
    [0, '0'], [-0, '0'], [10, '10'], [-2.5, '-2.5'], [0.1 + 0.2, '0.3'], [9.9999999999900005e-12, '9.99999999999e-12'],
    [1e-5, '1e-05'], [0.0001, '0.0001'], [123456789012, '123456789012'], [1e12, '1e+12'], [1234567890123456, '1.23456789012e+15'],
    // Exact ties at the twelfth digit go to the even neighbour.
    [12345678901.25, '12345678901.2'], [12345678901.75, '12345678901.8'], [100000000000.5, '100000000000'], [100000000001.5, '100000000002'],
    [5e-324, '4.94065645841e-324'],
  ];
  const got = await page.evaluate(async (all) => {
    const { formatNumber } = await import('/js/numbers.js');
    return all.map(([x]) => formatNumber(x));
  }, cases);
  const wrong = cases.map(([x, want], i) => (got[i] === want ? null : `${x}: ${got[i]}, not ${want}`)).filter(Boolean);
  if (wrong.length) throw new Error(wrong.join('; '));
});

// No two texts of the schematic meet, the node voltages of an analysis included; each voltage
// stands beside a point of its node.
atBothSizes('labels on the schematic do not overlap', async ({ page }) => {
  const tool = await openTool(page, 'Circuit editor');
  await loaded(tool, 'svg.drawing');
  for (const preset of ['rc', 'divider', 'rlc']) {
    await tool.getByLabel('Preset', { exact: true }).selectOption(preset);
    await tool.getByRole('button', { name: 'Load preset' }).click();
    await page.waitForFunction((p) => document.querySelector('#tool-circuit pre.netlist')?.textContent.includes(p), { rc: 'C C1', divider: 'R R2', rlc: 'L L1' }[preset]);
    for (const analysis of ['ac', 'dc']) {
      await tool.getByLabel('Analysis', { exact: true }).selectOption(analysis);
      await tool.getByRole('button', { name: 'Analyse this circuit' }).click();
      await expectSuccess(await settled(page, '#tool-circuit'));
      const found = await tool.locator('svg.drawing').evaluate((svg) => {
        const texts = [...svg.querySelectorAll('text')].map((t) => ({ text: t.textContent, box: t.getBoundingClientRect(), own: t.getBBox(), voltage: t.classList.contains('node-voltage') }));
        const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        const overlaps = [];
        texts.forEach((a, i) => texts.slice(i + 1).forEach((b) => { if (meet(a.box, b.box)) overlaps.push(`“${a.text}” and “${b.text}”`); }));
        const points = [...document.querySelectorAll('#tool-circuit .circuit-info tbody tr')].map((tr) => {
          const [node, position] = [...tr.children].map((td) => td.textContent);
          return { node, at: position.replace(/[()]/g, '').split(', ').map((v) => 24 + 32 * Number(v)) };
        });
        const far = texts.filter((t) => t.voltage).filter((t) => !points.some(({ node, at: [x, y] }) => t.text.startsWith(`${node}: `)
          && Math.max(t.own.x - x, x - t.own.x - t.own.width, 0) <= 16 && Math.max(t.own.y - y, y - t.own.y - t.own.height, 0) <= 40)).map((t) => t.text);
        return { overlaps, far, voltages: texts.filter((t) => t.voltage).length };
      });
      const where = `${preset} after ${analysis}`;
      if (!found.voltages) throw new Error(`${where}: no node voltages on the drawing`);
      if (found.overlaps.length) throw new Error(`${where}: ${found.overlaps.join(', ')} overlap`);
      if (found.far.length) throw new Error(`${where}: ${found.far.join(', ')} stand away from their nodes`);
      await shot(page, `schematic-labels-${preset}-${analysis}`);
    }
  }
});

// The values of a signals form as the page sends them, keyed by field id.
async function formValues(page, selector) {
  return page.evaluate((s) => Object.fromEntries([...document.querySelector(s).querySelectorAll('input, textarea, select')]
    .map((control) => [control.id.replace(/^sig-[a-z_]+-/, ''), control.value])), selector);
}

const phoneViews = {
  ask: async (page) => {
    for (const question of ['differentiate x^3 + 2x', 'voltage divider 12 1000 2000', 'kmap vars=4; minterms=0,2,5,7,8,10,13,15']) {
      await ask(page, question);
      await fitsPhone(page, question);
    }
  },
  topics: async (page) => {
    await page.getByRole('tab', { name: 'Topics and forms' }).click();
    await page.getByLabel('Domain', { exact: true }).selectOption('linear_algebra');
    await page.getByLabel('Topic', { exact: true }).selectOption('rref');
    while (!(await page.getByLabel('Matrix row 1 column 5', { exact: true }).count())) await page.getByRole('button', { name: 'Add column' }).click();
    await fitsPhone(page, 'five-column matrix editor');
    await page.getByRole('button', { name: 'Solve with the form' }).click();
    await expectSuccess(await settled(page, '#view-topics'));
    await fitsPhone(page, 'matrix result');
  },
  circuit: async (page) => {
    const tool = await openTool(page, 'Circuit editor');
    await loaded(tool, 'svg.drawing');
    await tool.getByRole('button', { name: 'Analyse this circuit' }).click();
    await expectSuccess(await settled(page, '#tool-circuit'));
  },
  network: async (page) => {
    const tool = await openTool(page, 'Network analysis');
    await tool.getByRole('button', { name: 'Analyse' }).click();
    await expectSuccess(await settled(page, '#tool-network'));
  },
  studies: async (page) => {
    const tool = await openTool(page, 'Network studies');
    for (const study of ['port', 'sweep']) {
      await tool.getByLabel('Study', { exact: true }).selectOption(study);
      await tool.getByRole('button', { name: 'Run study' }).click();
      await expectSuccess(await settled(page, '#tool-studies'));
      await fitsPhone(page, study);
    }
  },
  signals: async (page) => {
    const tool = await openTool(page, 'Signals and systems');
    await loaded(tool, 'form');
    for (const op of ['fft', 'frequency_response', 'fir_design']) {
      await tool.getByLabel('Operation', { exact: true }).selectOption(op);
      await tool.getByRole('button', { name: 'Run' }).click();
      await expectSuccess(await settled(page, '#tool-signals'));
      await fitsPhone(page, op);
    }
  },
  kmap: async (page) => {
    const tool = await openTool(page, 'K-map editor');
    await tool.getByLabel('Map size', { exact: true }).selectOption('6');
    await tool.locator('td[data-cell="63"]').waitFor();
    await tool.getByRole('button', { name: 'Solve the map' }).click();
    await settled(page, '#tool-kmap');
  },
  fsm: async (page) => {
    const tool = await openTool(page, 'State machine');
    await tool.getByRole('button', { name: 'Analyse machine' }).click();
    await expectSuccess(await settled(page, '#tool-fsm'));
  },
  demo: async (page) => {
    const tool = await openTool(page, 'Demo comparison');
    await tool.getByRole('button', { name: 'Run batch' }).click();
    await tool.getByText(/\d+ of 1 match/).waitFor();
  },
  // The longest messages the page writes: a refused paste with its figures, and the help on a
  // read question whose solve fails.
  limits: async (page) => {
    const tool = await openTool(page, 'Signals and systems');
    await loaded(tool, 'form');
    await tool.getByLabel('Operation', { exact: true }).selectOption('fft');
    await tool.getByLabel('Samples x (comma-separated)', { exact: true }).fill(sampleText(6000, 1, 4));
    await tool.getByRole('button', { name: 'Run' }).click();
    await tool.locator('.status .error', { hasText: 'digits after the decimal point' }).waitFor();
    await fitsPhone(page, 'refused paste');
    await page.getByRole('tab', { name: 'Ask a question' }).click();
    await page.getByLabel('Your question', { exact: true }).fill('find the tangent line to y = x^2 + 1 at x = 2');
    await page.getByRole('button', { name: 'Solve', exact: true }).click();
    await page.locator('#view-ask .reading button.example').waitFor();
  },
};

for (const [name, steps] of Object.entries(phoneViews)) {
  test(`390 px wide: ${name}`, async ({ page }) => {
    await steps(page);
    await fitsPhone(page, name);
    await shot(page, `phone-${name}`);
  }, { viewport: phone, colorScheme: name === 'ask' ? 'dark' : 'light' });
}

async function main() {
  if (!existsSync(appPath)) {
    console.error(`web tests: ${appPath} is missing; build it first (make build)`);
    process.exit(1);
  }
  mkdirSync(artifacts, { recursive: true });
  const { child, url } = await startApp();
  const browser = await chromium.launch({ executablePath: browserPath, headless: true, args: ['--no-sandbox'] });
  const only = process.argv[2];
  let passed = 0, failed = 0;
  try {
    for (const t of tests) {
      if (only && !t.name.includes(only)) continue;
      const started = Date.now();
      const { page, context, problems } = await openPage(browser, url, t.options);
      page.setDefaultTimeout(15000);
      try {
        await t.body({ page, browser, url });
        if (problems.length) throw new Error(problems.join('\n'));
        ++passed;
        console.log(`ok    ${t.name} (${Date.now() - started} ms)`);
      } catch (error) {
        ++failed;
        console.log(`FAIL  ${t.name}\n      ${String(error.message).split('\n').join('\n      ')}`);
        await shot(page, `failed-${t.name.replace(/[^a-z0-9]+/gi, '-')}`).catch(() => {});
      } finally {
        await context.close();
      }
    }
  } finally {
    await browser.close();
    child.removeAllListeners('exit');
    child.kill();
  }
  console.log(`screenshots in ${artifacts}`);
  console.log(`web tests: ${passed} passed, ${failed} failed, 0 skipped`);
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(`web tests could not run: ${error.message}`);
  process.exit(1);
});
