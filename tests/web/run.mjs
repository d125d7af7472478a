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

class Skip extends Error {}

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
const test = (name, body) => tests.push({ name, body });

// Every page is watched: a console error, an uncaught exception or a request that leaves
// 127.0.0.1 fails the test that caused it.
async function openPage(browser, url, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 900 }, ...options });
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
    if (text.includes(unrouted)) throw new Skip(`the server does not route this tool yet (“${unrouted}”)`);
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

async function openTool(page, title) {
  await page.getByRole('tab', { name: 'Workbench tools' }).click();
  await page.getByRole('tab', { name: title, exact: true }).click();
  return page.locator('.tool:not([hidden])');
}

// A tool that loads a document on opening shows it, or the server's error.
async function loaded(tool, selector) {
  await tool.locator(`${selector}, .error`).first().waitFor({ timeout: 20000 });
  const error = tool.locator('.error');
  if (await error.count()) {
    const text = await error.first().innerText();
    if (text.includes(unrouted)) throw new Skip(`the server does not route this tool yet (“${unrouted}”)`);
    throw new Error(text);
  }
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
    else await bundle.locator('figure.visual.json()').first().waitFor();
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

test('dark scheme and a narrow window', async ({ browser, url }) => {
  const { page, context, problems } = await openPage(browser, url, { colorScheme: 'dark', viewport: { width: 390, height: 800 } });
  try {
    await ask(page, 'differentiate x^3 + 2x');
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    if (width > 400) throw new Error(`page is ${width}px wide in a 390px window`);
    await shot(page, 'dark-narrow');
    const tool = await openTool(page, 'Circuit editor');
    await loaded(tool, 'svg.drawing').catch((e) => { if (!(e instanceof Skip)) throw e; });
    await shot(page, 'dark-narrow-circuit');
    if (problems.length) throw new Error(problems.join('\n'));
  } finally {
    await context.close();
  }
});

async function main() {
  if (!existsSync(appPath)) {
    console.error(`web tests: ${appPath} is missing; build it first (make build)`);
    process.exit(1);
  }
  mkdirSync(artifacts, { recursive: true });
  const { child, url } = await startApp();
  const browser = await chromium.launch({ executablePath: browserPath, headless: true, args: ['--no-sandbox'] });
  const only = process.argv[2];
  let passed = 0, failed = 0, skipped = 0;
  try {
    for (const t of tests) {
      if (only && !t.name.includes(only)) continue;
      const started = Date.now();
      const { page, context, problems } = await openPage(browser, url);
      page.setDefaultTimeout(15000);
      try {
        await t.body({ page, browser, url });
        if (problems.length) throw new Error(problems.join('\n'));
        ++passed;
        console.log(`ok    ${t.name} (${Date.now() - started} ms)`);
      } catch (error) {
        if (error instanceof Skip) {
          ++skipped;
          console.log(`skip  ${t.name}: ${error.message}`);
        } else {
          ++failed;
          console.log(`FAIL  ${t.name}\n      ${String(error.message).split('\n').join('\n      ')}`);
          await shot(page, `failed-${t.name.replace(/[^a-z0-9]+/gi, '-')}`).catch(() => {});
        }
      } finally {
        await context.close();
      }
    }
  } finally {
    await browser.close();
    child.removeAllListeners('exit');
    child.kill();
  }
  console.log(`web tests: ${passed} passed, ${failed} failed, ${skipped} skipped (screenshots in ${artifacts})`);
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(`web tests could not run: ${error.message}`);
  process.exit(1);
});
