// Loads the site in Chromium and solves a problem through its question box several times,
// printing the time of each load and solve, to see whether the browser's connections ever hold
// the server up. Ends with status 1 when a round finds no answer, or not the expected one.
// Needs Debian's chromium and Node 20 or later; talks only to 127.0.0.1.
//
//   node --experimental-websocket bench/app_browser.mjs build/app/vantrel-app [ROUNDS] [WEBSITE_DIRECTORY]
//
// HEADFUL=1 runs a real window (under xvfb-run); PAUSE=ms waits between rounds (default 500).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [app, rounds = "6", site] = process.argv.slice(2);
const question = "solve 2x + 3 = 11";
const expected = /x = 4/;

// Types the question into the page's question box, submits it and waits for the answer of the
// result view; throws the page's error, or a time-out, when no answer comes.
const solveInPage = `(async () => {
  const deadline = Date.now() + 10000;
  const pause = () => new Promise((r) => setTimeout(r, 2));
  let box;
  while (!(box = document.getElementById("question"))) {
    if (Date.now() > deadline) throw new Error("the page has no question box (#question)");
    await pause();
  }
  box.value = ${JSON.stringify(question)};
  box.form.requestSubmit();
  for (;;) {
    const answer = document.querySelector("#view-ask .result .bundle pre.answer");
    const error = document.querySelector("#view-ask .error");
    if (answer) return answer.textContent;
    if (error) throw new Error(error.textContent);
    if (Date.now() > deadline) throw new Error("no answer within 10 s");
    await pause();
  }
})()`;

function lineFrom(stream, pattern) {
  return new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error(`no line matching ${pattern}`)), 20000);
    stream.on("data", (chunk) => {
      text += chunk;
      const match = text.match(pattern);
      if (match) { clearTimeout(timer); resolve(match); }
    });
  });
}

const server = spawn(app, ["0", ...(site ? [site] : [])], { stdio: ["ignore", "pipe", "inherit"] });
const profile = mkdtempSync(join(tmpdir(), "vantrel-chromium-"));
// The browser leads a process group of its own, so that its helper processes, which go on
// writing into the profile folder after the browser itself has ended, can be stopped with it.
const browser = spawn("chromium", [...(process.env.HEADFUL ? [] : ["--headless=new"]), "--no-sandbox", "--disable-gpu",
  "--remote-debugging-port=0", `--user-data-dir=${profile}`, "about:blank"],
  { stdio: ["ignore", "ignore", "pipe"], detached: true });
const exited = new Promise((resolve) => browser.on("exit", resolve));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Sends `signal` to every process of the browser's group; false once none is left.
function signalBrowser(signal) {
  try {
    process.kill(-browser.pid, signal);
    return true;
  } catch (error) {
    if (error.code === "ESRCH") return false;
    throw error;
  }
}

// Ends the browser's whole group (forcibly after 10 s) and waits until none of its processes is
// left, then removes the profile folder (retrying, should the file system still be busy).
async function stopBrowser() {
  if (!signalBrowser("SIGTERM")) return;
  await exited;
  for (let waited = 0; signalBrowser(0); waited += 50) {
    if (waited === 10000) signalBrowser("SIGKILL");
    await pause(50);
  }
}

const stop = async () => {
  server.kill();
  await stopBrowser();
  rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
};
const deadline = setTimeout(async () => { console.error("gave up after 120 s"); await stop(); process.exit(1); }, 120000);

try {
  const [, url] = await lineFrom(server.stdout, /Vantrel: (\S+)\n/);
  const [, endpoint] = await lineFrom(browser.stderr, /DevTools listening on (ws:\S+)/);
  const socket = new WebSocket(endpoint);
  await new Promise((resolve) => socket.addEventListener("open", resolve));
  let next = 0;
  const replies = new Map();
  const listeners = new Set();
  socket.addEventListener("message", (event) => {
    const message = JSON.parse(event.data);
    if (replies.has(message.id)) { replies.get(message.id)(message); replies.delete(message.id); }
    else for (const listener of listeners) listener(message);
  });
  const send = (method, params = {}, sessionId) => new Promise((resolve) => {
    const id = ++next;
    replies.set(id, resolve);
    socket.send(JSON.stringify({ id, method, params, sessionId }));
  });
  const once = (name, sessionId) => new Promise((resolve) => {
    const listener = (m) => { if (m.method === name && m.sessionId === sessionId) { listeners.delete(listener); resolve(m); } };
    listeners.add(listener);
  });

  const { result: { targetId } } = await send("Target.createTarget", { url: "about:blank" });
  const { result: { sessionId } } = await send("Target.attachToTarget", { targetId, flatten: true });
  await send("Page.enable", {}, sessionId);
  for (let round = 0; round < Number(rounds); ++round) {
    const start = performance.now();
    const loaded = once("Page.loadEventFired", sessionId);
    await send("Page.navigate", { url }, sessionId);
    await loaded;
    const shown = performance.now();
    const reply = await send("Runtime.evaluate", { awaitPromise: true, returnByValue: true, expression: solveInPage }, sessionId);
    const solved = performance.now();
    const answer = reply.result?.result?.value;
    if (reply.result?.exceptionDetails || typeof answer !== "string" || !expected.test(answer)) {
      const why = reply.result?.exceptionDetails?.exception?.description ?? reply.error?.message ?? `answer ${JSON.stringify(answer)}`;
      console.error(`round ${round}: no answer to "${question}": ${why}`);
      process.exitCode = 1;
      break;
    }
    console.log(`round ${round}: load ${(shown - start).toFixed(0)} ms, solve ${(solved - shown).toFixed(0)} ms, ` +
      `answer ${JSON.stringify(answer)}`);
    await new Promise((r) => setTimeout(r, Number(process.env.PAUSE ?? 500)));
  }
  socket.close();
} finally {
  clearTimeout(deadline);
  await stop();
}
