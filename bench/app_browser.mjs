// Loads the site in Chromium and solves a problem through its page several times, printing the
// time of each load and solve, to see whether the browser's connections ever hold the server up.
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
const browser = spawn("chromium", [...(process.env.HEADFUL ? [] : ["--headless=new"]), "--no-sandbox", "--disable-gpu",
  "--remote-debugging-port=0", `--user-data-dir=${profile}`, "about:blank"], { stdio: ["ignore", "ignore", "pipe"] });
const exited = new Promise((resolve) => browser.on("exit", resolve));
const stop = async () => {
  server.kill();
  browser.kill();
  await exited;
  rmSync(profile, { recursive: true, force: true });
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
    const reply = await send("Runtime.evaluate", { awaitPromise: true, returnByValue: true, expression: `(async () => {
      const answer = document.getElementById("answer");
      answer.textContent = "";
      document.querySelector("button").click();
      while (!answer.textContent) await new Promise((r) => setTimeout(r, 5));
      return answer.textContent; })()` }, sessionId);
    const solved = performance.now();
    console.log(`round ${round}: load ${(shown - start).toFixed(0)} ms, solve ${(solved - shown).toFixed(0)} ms, ` +
      `answer ${JSON.stringify(reply.result.result.value)}`);
    await new Promise((r) => setTimeout(r, Number(process.env.PAUSE ?? 500)));
  }
  socket.close();
} finally {
  clearTimeout(deadline);
  await stop();
}
