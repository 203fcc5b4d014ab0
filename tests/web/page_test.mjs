// The page in Debian's Chromium, headless, driven through its DevTools
// protocol as a person would: real touch events on a phone's and a tablet's
// screen, the mouse and keys on the desktop, at human timings. Each run is
// written down from the input the program took (frame by frame, in room
// pixels) as a script, which the Linux program replays: the page's saved
// picture and its last frame must equal the Linux program's pixel for pixel.
//
//   node page_test.mjs SITE_URL LINUX_PROGRAM OUT_DIR
//
// Screenshots, the scripts and the figures (figures.json) go to OUT_DIR.
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const puppeteer = require(process.env.PICTAVINE_PUPPETEER || "puppeteer-core");

const [site, linux, out] = process.argv.slice(2);
if (!site || !linux || !out) {
  console.error("usage: node page_test.mjs SITE_URL LINUX_PROGRAM OUT_DIR");
  process.exit(2);
}
fs.mkdirSync(out, { recursive: true });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const failures = [];
function check(ok, what) {
  console.log((ok ? "  ok   " : "  FAIL ") + what);
  if (!ok) failures.push(what);
}

// ---- The browser ------------------------------------------------------------------
const chromeArgs = [
  "--headless=new", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
  "--disable-sync", "--no-first-run", "--disable-quic", "--disable-default-apps",
  "--user-data-dir=" + fs.mkdtempSync("/tmp/pictavine-chromium-"),
];
if (process.geteuid && process.geteuid() === 0) chromeArgs.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", args: chromeArgs, headless: true });

// The room's pixels and the room's shape: the frame shows 1024 x 720 room pixels.
const ROOM = { w: 1024, h: 720 };

async function open(context, viewport, query, before = null) {
  const page = await context.newPage();
  if (before) await page.evaluateOnNewDocument(before);
  // Generous: on a loaded two-core machine a page takes long to load; these only stop a hang.
  page.setDefaultTimeout(120000);
  page.setDefaultNavigationTimeout(120000);
  page.on("pageerror", (e) => console.log("  page error: " + e.message));
  page.on("console", (m) => { if (m.type() === "error") console.log("  page: " + m.text()); });
  await page.setViewport(viewport);
  await page.goto(site + query, { waitUntil: "load" });
  await page.waitForFunction(() => window.pictavinePage && pictavinePage.firstFrameAt > 0, { timeout: 120000 });
  // The work room starts 25 frames after the start room.
  await page.waitForFunction(() => pictavinePage.frames > 40, { timeout: 120000 });
  return page;
}

// Where a room pixel lies on the page, in CSS pixels (the middle of its square).
async function place(page) {
  return page.evaluate((room) => {
    const a = pictavinePage.shownArea(), r = devicePixelRatio;
    return { a, r, room };
  }, ROOM).then(({ a, r }) => (x, y) => [(a.x + (x + 0.5) * a.w / ROOM.w) / r, (a.y + (y + 0.5) * a.h / ROOM.h) / r]);
}

// ---- Human gestures -------------------------------------------------------------------
async function tap(page, at, x, y, hold = 120) {
  const [cx, cy] = at(x, y);
  await page.touchscreen.touchStart(cx, cy);
  await sleep(hold);
  await page.touchscreen.touchEnd();
  await sleep(250);
}
async function touchDrag(page, at, from, to, ms = 2000) {
  let [cx, cy] = at(...from);
  await page.touchscreen.touchStart(cx, cy);
  const steps = 40;
  for (let i = 1; i <= steps; ++i) {
    [cx, cy] = at(from[0] + (to[0] - from[0]) * i / steps, from[1] + (to[1] - from[1]) * i / steps);
    await page.touchscreen.touchMove(cx, cy);
    await sleep(ms / steps);
  }
  await sleep(150);
  await page.touchscreen.touchEnd();
  await sleep(300);
}
async function click(page, at, x, y, hold = 120) {
  const [cx, cy] = at(x, y);
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await sleep(hold);
  await page.mouse.up();
  await sleep(250);
}
async function mouseDrag(page, at, from, to, ms = 2000, steps = 40) {
  await page.mouse.move(...at(...from));
  await page.mouse.down();
  for (let i = 1; i <= steps; ++i) {
    await page.mouse.move(...at(from[0] + (to[0] - from[0]) * i / steps, from[1] + (to[1] - from[1]) * i / steps));
    await sleep(ms / steps);
  }
  await sleep(150);
  await page.mouse.up();
  await sleep(300);
}
// Several fingers through the DevTools protocol, as a hand puts them down:
// `fingers` are [x, y] in CSS pixels, landing `stagger` ms apart, held, and
// lifted one by one; `moveBy` [dx, dy] slides them all while down (a pinch
// spreads them). `first` is a finger already down, which the others join.
async function fingers(cdp, points, { stagger = 30, hold = 100, moveBy = null, spread = 0, first = null } = {}) {
  const active = first ? [first] : [];
  const send = (type) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: active.map((p) => ({ ...p })) });
  for (const [x, y] of points) {
    if (active.length) await sleep(stagger);
    active.push({ x, y, id: active.length + 1 });
    await send("touchStart");
  }
  if (moveBy || spread) {
    const steps = 30, from = active.map((p) => [p.x, p.y]);
    const [cx, cy] = [from.reduce((s, p) => s + p[0], 0) / from.length, from.reduce((s, p) => s + p[1], 0) / from.length];
    for (let i = 1; i <= steps; ++i) {
      active.forEach((p, k) => {
        const [dx, dy] = moveBy || [0, 0];
        p.x = from[k][0] + dx * i / steps + (from[k][0] - cx) * spread * i / steps;
        p.y = from[k][1] + dy * i / steps + (from[k][1] - cy) * spread * i / steps;
      });
      await send("touchMove");
      await sleep(hold / steps);
    }
  } else {
    await sleep(hold);
  }
  while (active.length) {
    active.pop();
    await send("touchEnd");
    if (active.length) await sleep(15);
  }
  await sleep(300);
}
// Typing as a touch keyboard does: the text goes into the focused field.
async function typeText(page, text) {
  for (const ch of text) {
    await page.keyboard.sendCharacter(ch);
    await sleep(90);
  }
}

// ---- The run written down as a script --------------------------------------------------
// Kinds as the program numbers them (platform::InputEvent::Kind).
const KIND = { 0: "keydown", 1: "keyup", 2: "mouse", 3: "press", 4: "release", 5: "type", 7: "drop", 8: "tap", 9: "takeback" };
const quote = (t) => '"' + t + '"';
// `answers` go first; `marks` are {frame, lines}: lines run after that many frames.
// `dropped` maps a dropped file's path in the page to the file it was here.
function scriptOf(log, frames, answers, marks = [], dropped = {}) {
  const lines = ["frames 0", ...answers];
  let ran = 0, prompt = -1;
  const runTo = (n) => { if (n > ran) { lines.push("frames " + (n - ran)); ran = n; } };
  const pending = [...marks].sort((a, b) => a.frame - b.frame);
  const marksUpTo = (n) => { while (pending.length && pending[0].frame <= n) { runTo(pending[0].frame); lines.push(...pending.shift().lines); } };
  for (const e of log) {
    marksUpTo(e.frame - 1);
    if ("prompt" in e) { prompt = e.prompt ? e.frame : -1; continue; }
    // What a text prompt took never reached the program (its answer is queued
    // above), but for releases, which reach it too, where they happened.
    const taken = prompt >= 0 && e.frame > prompt;
    if (taken && e.kind !== 4 && e.kind !== 1) continue;
    runTo(e.frame - 1);
    if (taken && e.kind === 4) lines.push(`mouse ${e.x} ${e.y}`);
    const button = e.code === 1 ? "right" : "left";
    if (e.kind === 2) lines.push(`mouse ${e.x} ${e.y}`);
    else if (e.kind === 3) lines.push("press " + button);
    else if (e.kind === 4) lines.push("release " + button);
    else if (e.kind === 0) lines.push("keydown " + e.code);
    else if (e.kind === 1) lines.push("keyup " + e.code);
    else if (e.kind === 5) lines.push("type " + quote(e.text));
    else if (e.kind === 7) lines.push("drop " + quote(dropped[e.text] || e.text));
    else if (e.kind === 8) lines.push("tap " + e.code);
    else if (e.kind === 9) lines.push("takeback");
  }
  marksUpTo(frames);
  runTo(frames);
  return lines.join("\n") + "\n";
}
function replay(name, script, args) {
  const dir = path.join(out, name + "-linux");
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, "page.script"), script + "shot final-frame.png\n");
  let said = "";
  try {
    said = execFileSync(linux, ["--headless", ...args, "--workdir", dir, "--script", path.join(dir, "page.script")],
      { encoding: "utf8" });
  } catch (e) {
    said = (e.stdout || "") + (e.stderr || "");
    check(false, `${name}: the Linux program replays the page's run (${said.trim()})`);
  }
  const printed = {};
  for (const line of said.split("\n")) {
    const m = /^(\S+) = (.*)$/.exec(line);
    if (m) (printed[m[1]] = printed[m[1]] || []).push(m[2]);
  }
  return { dir, printed };
}
// ImageMagick counts the pixels that differ (and says so on standard error).
function samePixels(a, b) {
  const r = spawnSync("compare", ["-metric", "AE", a, b, "null:"], { encoding: "utf8" });
  if (r.status !== 0) console.log(`  ${path.basename(a)} and ${path.basename(b)} differ in ${r.stderr.trim()} pixels`);
  return r.status === 0 && r.stderr.trim() === "0";
}
async function saveFrame(page, file) {
  const url = await page.evaluate(() => pictavinePage.frameImage());
  fs.writeFileSync(file, Buffer.from(url.slice(url.indexOf(",") + 1), "base64"));
}
async function readStored(page, file) {
  return page.evaluate((f) => {
    let bytes;
    try { bytes = FS.readFile(f); } catch (e) { return null; }
    let text = "";
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
    return btoa(text);
  }, file);
}
async function storedTexts(page) {
  return page.evaluate(() => {
    const texts = {};
    for (const name of FS.readdir("/pictavine/work"))
      if (name.endsWith(".txt")) texts[name] = FS.readFile("/pictavine/work/" + name, { encoding: "utf8" });
    return texts;
  });
}
// Waits until the page has stored its files in the browser's storage.
const settle = () => sleep(1500);

// ---- The touch variant on a phone and a tablet -----------------------------------------
async function touchRun(name, viewport) {
  console.log(`${name}: ${viewport.width} x ${viewport.height} at ${viewport.deviceScaleFactor}, touch`);
  const context = await browser.createBrowserContext();
  let page = await open(context, viewport, "");
  const info = await page.evaluate(() => ({
    platform: pictavinePage.platform, args: pictavinePage.args, canvas: [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio],
    frame: pictavinePage.frameSize(), area: pictavinePage.shownArea(), coarse: matchMedia("(pointer: coarse)").matches,
  }));
  check(info.coarse && info.platform === "android", `${name}: a coarse pointer starts the touch variant`);
  const display = info.args[info.args.indexOf("--display") + 1];
  const linuxArgs = ["--platform", "android", "--display", display];
  const fit = replay(name + "-fit", "frames 30\nprint surface.width\nprint surface.height\n", linuxArgs).printed;
  check(info.frame[0] === Number(fit["surface.width"]) && info.frame[1] === Number(fit["surface.height"]),
    `${name}: the frame is drawn at the size fitted to the ${display} display (${info.frame.join(" x ")})`);
  const a = info.area, wide = a.w / a.h, shape = info.frame[0] / info.frame[1];
  check(Math.abs(wide - shape) < 0.01 && (Math.abs(a.w - Math.round(info.canvas[0])) <= 1 || Math.abs(a.h - Math.round(info.canvas[1])) <= 1) &&
    Math.abs(2 * a.x + a.w - Math.round(info.canvas[0])) <= 1 && Math.abs(2 * a.y + a.h - Math.round(info.canvas[1])) <= 1,
    `${name}: the frame fills the screen's ${info.canvas.map(Math.round).join(" x ")} pixels as far as its shape allows, centred`);
  const at = await place(page);
  await page.screenshot({ path: path.join(out, `${name}-start.png`) });

  const marks = [];
  const mark = async (lines) => marks.push({ frame: await page.evaluate(() => pictavinePage.frames), lines });
  await mark(["print base_picture.x", "print base_picture.y"]);
  // A finger drags the background.
  await touchDrag(page, at, [512, 420], [572, 460]);
  await mark(["print base_picture.x", "print base_picture.y"]);
  // Item 1, blur on; holding strip cell 3 lowers the strength.
  await tap(page, at, 334, 16);
  await tap(page, at, 264, 16);
  await mark(["print base_picture.vBlur"]);
  await tap(page, at, 545 + 79, 10, 1000);
  await mark(["print base_picture.vBlur"]);
  await page.screenshot({ path: path.join(out, `${name}-blurred.png`) });
  // To the Settings item: its first strip row names the folder, through our modal.
  for (let i = 0; i < 10; ++i) await tap(page, at, 334, 16);
  await tap(page, at, 545 + 175, 10);
  await sleep(300);
  await page.screenshot({ path: path.join(out, `${name}-modal.png`) });
  await typeText(page, "Trips");
  await tap(page, at, 592, 392);
  // Save both layers: the bar's tap asks for the picture's name.
  await tap(page, at, 144 + 10, 10);
  await tap(page, at, 20, 32 + 1 + 10);
  await sleep(300);
  await typeText(page, "beach");
  await tap(page, at, 592, 392);
  await sleep(700);
  await page.screenshot({ path: path.join(out, `${name}-saved.png`) });
  // The toast shows as the window's notice for two seconds; the headless
  // program keeps it in its list (checked below), so the frames compare without it.
  await sleep(2500);
  const frames = await page.evaluate(() => pictavinePage.frames);
  const log = await page.evaluate(() => pictavinePage.log);
  await saveFrame(page, path.join(out, `${name}-frame.png`));
  const saved = await readStored(page, "/pictavine/work/Trips/beach.png");
  check(saved !== null, `${name}: the picture is saved as Trips/beach.png in the page's storage`);
  marks.push({ frame: frames, lines: ['expect toast "Trips\\beach.png"'] });
  const script = scriptOf(log, frames, ["answer text Trips", "answer text beach"], marks);
  fs.writeFileSync(path.join(out, `${name}.script`), script);
  const { dir, printed } = replay(name, script, linuxArgs);
  const xs = (printed["base_picture.x"] || []).map(Number), ys = (printed["base_picture.y"] || []).map(Number);
  check(xs.length === 2 && Math.abs(xs[1] - xs[0] - 60) <= 2 && Math.abs(ys[1] - ys[0] - 40) <= 2,
    `${name}: the finger dragged the background by (60, 40) room pixels (${xs.join(" -> ")}, ${ys.join(" -> ")})`);
  const blur = (printed["base_picture.vBlur"] || []).map(Number);
  check(blur.length === 2 && blur[1] < blur[0], `${name}: holding cell 3 lowered the blur (${blur.join(" -> ")})`);
  if (saved !== null) {
    fs.writeFileSync(path.join(out, `${name}-beach.png`), Buffer.from(saved, "base64"));
    const linuxFile = path.join(dir, "Trips", "beach.png");
    check(fs.existsSync(linuxFile) && samePixels(path.join(out, `${name}-beach.png`), linuxFile),
      `${name}: the saved picture equals the Linux program's from the same steps, pixel for pixel`);
    check(fs.existsSync(linuxFile) && Buffer.compare(fs.readFileSync(linuxFile), Buffer.from(saved, "base64")) === 0,
      `${name}: ... and byte for byte`);
  }
  check(samePixels(path.join(out, `${name}-frame.png`), path.join(dir, "final-frame.png")),
    `${name}: the page's last frame equals the Linux program's`);

  // A reload keeps the counters and the name files.
  await settle();
  const sorted = (o) => JSON.stringify(Object.keys(o).sort().map((k) => [k, o[k]]));
  const before = sorted(await storedTexts(page));
  await page.reload({ waitUntil: "load" });
  await page.waitForFunction(() => window.pictavinePage && pictavinePage.frames > 40, { timeout: 120000 });
  const after = await storedTexts(page);
  check(before === sorted(after) && after["isNamed.txt"] !== undefined,
    `${name}: a reload keeps ${Object.keys(after).sort().join(", ")}`);
  for (const f of ["isNamed.txt", "osFName.txt"])
    check(fs.existsSync(path.join(dir, f)) && fs.readFileSync(path.join(dir, f), "utf8") === after[f],
      `${name}: ${f} reads as the Linux program's`);

  // Once loaded, the page starts without the network: its service worker keeps the site.
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: "load" });
  const offline = await page.waitForFunction(() => window.pictavinePage && pictavinePage.frames > 40, { timeout: 120000 })
    .then(() => true, () => false);
  check(offline, `${name}: with the network gone, the page starts again from its service worker`);
  await page.setOfflineMode(false);

  // The device turned: the frame is fitted to the new shape of the page.
  await page.setViewport({ ...viewport, width: viewport.height, height: viewport.width });
  await sleep(500);
  const turned = await page.evaluate(() => ({ area: pictavinePage.shownArea(), w: innerWidth * devicePixelRatio, h: innerHeight * devicePixelRatio }));
  const t = turned.area;
  check((Math.abs(t.w - Math.round(turned.w)) <= 1 || Math.abs(t.h - Math.round(turned.h)) <= 1) &&
    Math.abs(2 * t.x + t.w - Math.round(turned.w)) <= 1 && Math.abs(2 * t.y + t.h - Math.round(turned.h)) <= 1 &&
    Math.abs(t.w / t.h - shape) < 0.01, `${name}: turned, the frame is fitted to ${Math.round(turned.w)} x ${Math.round(turned.h)} anew`);
  await page.screenshot({ path: path.join(out, `${name}-turned.png`) });
  await context.close();
}

// ---- Undo and redo with several fingers, on the phone ------------------------------------
// A two-finger tap undoes, a three-finger tap redoes; the first finger of a
// tap, and a press a second finger lands on later, leave nothing behind; a
// pinch and a drag of two fingers do nothing. Frames are compared once the
// notices are gone; the run is replayed by the Linux program, which checks
// the notices.
async function fingersRun(name, viewport) {
  console.log(`${name}: ${viewport.width} x ${viewport.height} at ${viewport.deviceScaleFactor}, several fingers`);
  const context = await browser.createBrowserContext();
  const page = await open(context, viewport, "");
  const cdp = await page.createCDPSession();
  const display = (await page.evaluate(() => pictavinePage.args)).slice(-1)[0];
  const at = await place(page);
  const marks = [];
  const mark = async (lines) => marks.push({ frame: await page.evaluate(() => pictavinePage.frames), lines });
  const frame = async (label) => {
    const file = path.join(out, `${name}-${label}.png`);
    await saveFrame(page, file);
    return file;
  };
  const quiet = () => sleep(2500);  // a notice shows for about two seconds
  const two = [at(400, 420), at(600, 420)], three = [at(380, 420), at(512, 380), at(640, 420)];

  const start = await frame("start");
  await fingers(cdp, two);
  await mark(['expect notice "Nothing to undo"', "expect history.steps = 0"]);
  const nothing = await frame("nothing-to-undo");
  await page.screenshot({ path: path.join(out, `${name}-nothing-to-undo-screen.png`) });
  check(!samePixels(start, nothing), `${name}: a two-finger tap with nothing to undo shows a notice`);
  await quiet();
  const before = await frame("before-drag");
  check(samePixels(start, before), `${name}: ... and changes nothing`);

  await touchDrag(page, at, [512, 420], [572, 460]);
  await quiet();
  await mark(["print base_picture.x", "expect history.steps = 1"]);
  const dragged = await frame("dragged");
  check(!samePixels(before, dragged), `${name}: a finger dragged the background`);

  await fingers(cdp, two);
  await mark(['expect notice "Undone: move background"']);
  await page.screenshot({ path: path.join(out, `${name}-undone-screen.png`) });
  await quiet();
  await mark(["print base_picture.x", "expect history.redo_steps = 1"]);
  check(samePixels(await frame("undone"), before), `${name}: a two-finger tap undid the drag: the frame is the one before it`);

  await fingers(cdp, three, { stagger: 25 });
  await mark(['expect notice "Redone: move background"']);
  await quiet();
  await mark(["print base_picture.x", "expect history.steps = 1"]);
  check(samePixels(await frame("redone"), dragged), `${name}: a three-finger tap brought the drag back`);

  // Pinches and drags of two fingers, and a second finger landing on a drag
  // the first one has been making for a while: nothing moves, no step is made.
  await fingers(cdp, two, { stagger: 0, hold: 800, spread: 0.6 });
  await fingers(cdp, two, { stagger: 40, hold: 800, moveBy: [40, 30] });
  const [sx, sy] = at(512, 420), [ex, ey] = at(580, 470);
  const first = { x: sx, y: sy, id: 1 };
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ ...first }] });
  for (let i = 1; i <= 30; ++i) {
    first.x = sx + (ex - sx) * i / 30, first.y = sy + (ey - sy) * i / 30;
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ ...first }] });
    await sleep(30);
  }
  const midway = await frame("midway");
  check(!samePixels(midway, dragged), `${name}: the first finger alone drags at once`);
  await fingers(cdp, [at(300, 300)], { first, hold: 500, spread: 0.5 });
  await quiet();
  await mark(["print base_picture.x", "expect history.steps = 1", "expect history.redo_steps = 0"]);
  check(samePixels(await frame("taken-back"), dragged),
    `${name}: a second finger landing on a drag took it back; pinches and two-finger drags moved nothing`);

  const frames = await page.evaluate(() => pictavinePage.frames);
  const log = await page.evaluate(() => pictavinePage.log);
  const last = await frame("frame");
  const taps = log.filter((e) => e.kind === 8).map((e) => e.code), backs = log.filter((e) => e.kind === 9).length;
  check(taps.join(",") === "2,2,3" && backs === 1,
    `${name}: the program took the taps 2, 2, 3 and one press taken back (${taps.join(", ")}; ${backs})`);
  const presses = log.filter((e) => e.kind === 3).length;
  check(presses === 2, `${name}: only the two drags' first fingers pressed (${presses} presses): no finger of a tap or a pinch did`);
  const script = scriptOf(log, frames, [], marks);
  fs.writeFileSync(path.join(out, `${name}.script`), script);
  const { dir, printed } = replay(name, script, ["--platform", "android", "--display", display]);
  const xs = (printed["base_picture.x"] || []).map(Number);
  check(xs.length === 4 && Math.abs(xs[0] - xs[1] - 60) <= 2 && xs[2] === xs[0] && xs[3] === xs[0],
    `${name}: the Linux program, from the same steps, undid, redid and kept the drag (x ${xs.join(" -> ")})`);
  check(samePixels(last, path.join(dir, "final-frame.png")), `${name}: the page's last frame equals the Linux program's`);
  await context.close();
}

// ---- The desktop variant with the mouse ----------------------------------------------------
const withoutSavePicker = () => { delete Window.prototype.showSaveFilePicker; delete window.showSaveFilePicker; };
// The browser's save picker as the File System Access API gives it, answered
// as the test says: headless Chromium cannot show the real one. Each answer is
// {cancel} (the user closed it), {name, fail} (the file chosen; its write
// fails with `fail`) or {name}; what was written is kept in savePicker.files.
const withSavePicker = () => {
  const t = window.savePicker = { answers: [], asked: [], files: {}, aborted: 0 };
  window.showSaveFilePicker = async (options) => {
    // The real picker needs the click's activation still to hold when the program asks.
    t.asked.push({ ...options, active: navigator.userActivation.isActive });
    const a = t.answers.shift() || { cancel: true };
    if (a.cancel) throw new DOMException("The user aborted a request.", "AbortError");
    return { kind: "file", name: a.name, async createWritable() {
      const parts = [];
      return {
        async write(data) {
          if (a.fail) throw new DOMException(a.fail, "QuotaExceededError");
          parts.push(...new Uint8Array(data instanceof Blob ? await data.arrayBuffer() : data));
        },
        async close() { t.files[a.name] = btoa(String.fromCharCode(...parts)); },
        async abort() { t.aborted += 1; },
      };
    } };
  };
};
async function photo(file, seed) {
  if (!fs.existsSync(file))
    execFileSync("convert", ["-seed", String(seed), "-size", "4000x3000", "plasma:", "-blur", "0x2", "-quality", "90", file]);
  return file;
}
async function pick(page, at, x, y, file) {
  const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 10000 }), click(page, at, x, y)]);
  await chooser.accept([file]);
  await sleep(500);
}

async function desktopRun() {
  console.log("desktop: 1280 x 800, mouse");
  const downloads = fs.mkdtempSync(path.join(out, "downloads-"));
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: "allow", downloadPath: downloads } });
  // A browser without the save picker: the page's own dialog names the file, and a download offers it.
  const page = await open(context, { width: 1280, height: 800, deviceScaleFactor: 1 }, "", withoutSavePicker);
  check(await page.evaluate(() => typeof showSaveFilePicker) === "undefined", "desktop: the browser has no save picker here");
  check(await page.evaluate(() => pictavinePage.platform) === "desktop", "desktop: a fine pointer starts the desktop variant");
  const at = await place(page);
  const picture = path.resolve(out, "small-photo.jpg");
  if (!fs.existsSync(picture))
    execFileSync("convert", ["-seed", "3", "-size", "320x240", "plasma:", "-quality", "90", picture]);
  // Load the background through the file picker.
  await click(page, at, 16, 16);
  await pick(page, at, 72, 48, picture);
  // Drag it, then item 1, blur on, Up held.
  const marks = [];
  const mark = async (lines) => marks.push({ frame: await page.evaluate(() => pictavinePage.frames), lines });
  await mark(["print base_picture.x", "print base_picture.y"]);
  await mouseDrag(page, at, [512, 380], [452, 340]);
  await mark(["print base_picture.x", "print base_picture.y"]);
  // Ctrl+Z takes the drag back, Ctrl+Y does it again.
  for (const key of ["z", "y"]) {
    await page.keyboard.down("Control");
    await page.keyboard.press(key, { delay: 100 });
    await page.keyboard.up("Control");
    await sleep(300);
    await mark(["print base_picture.x"]);
  }
  await click(page, at, 334, 16);
  await click(page, at, 264, 16);
  await page.keyboard.down("ArrowUp");
  await sleep(500);
  await page.keyboard.up("ArrowUp");
  await sleep(300);
  await mark(["print base_picture.vBlur"]);
  // Save both layers: the page's own dialog names the file.
  await click(page, at, 144 + 16, 16);
  await click(page, at, 40, 49);
  await page.waitForSelector("#save:not([hidden])", { timeout: 5000 });
  await page.screenshot({ path: path.join(out, "desktop-save-dialog.png") });
  await page.click("#save-ok", { delay: 100 });
  await sleep(1500);
  await page.screenshot({ path: path.join(out, "desktop-saved.png") });
  const frames = await page.evaluate(() => pictavinePage.frames);
  const log = await page.evaluate(() => pictavinePage.log);
  await saveFrame(page, path.join(out, "desktop-frame.png"));
  const saved = await readStored(page, "/pictavine/work/work.png");
  check(saved !== null, "desktop: the picture is saved as work.png in the page's storage");
  const offered = path.join(downloads, "work.png");
  check(fs.existsSync(offered) && saved !== null && Buffer.compare(fs.readFileSync(offered), Buffer.from(saved, "base64")) === 0,
    "desktop: the saved picture is offered as a download, the same bytes");
  const linuxDir = path.join(out, "desktop-linux");
  const script = scriptOf(log, frames, [`answer open ${quote(picture)}`, `answer save ${quote(path.join(linuxDir, "work.png"))}`],
    marks);
  fs.writeFileSync(path.join(out, "desktop.script"), script);
  const { dir, printed } = replay("desktop", script, ["--platform", "desktop"]);
  const xs = (printed["base_picture.x"] || []).map(Number), ys = (printed["base_picture.y"] || []).map(Number);
  check(xs.length === 4 && ys.length === 2 && Math.abs(xs[1] - xs[0] + 60) <= 2 && Math.abs(ys[1] - ys[0] + 40) <= 2,
    `desktop: the mouse dragged the picture by (-60, -40) room pixels (${xs.join(" -> ")}, ${ys.join(" -> ")})`);
  check(xs.length === 4 && xs[2] === xs[0] && xs[3] === xs[1], `desktop: Ctrl+Z took the drag back and Ctrl+Y did it again (x ${xs.slice(1).join(" -> ")})`);
  const blur = Number((printed["base_picture.vBlur"] || ["0"])[0]);
  check(blur > 0, `desktop: Up held raised the blur to ${blur}`);
  if (saved !== null) {
    fs.writeFileSync(path.join(out, "desktop-work.png"), Buffer.from(saved, "base64"));
    check(fs.existsSync(path.join(dir, "work.png")) && samePixels(path.join(out, "desktop-work.png"), path.join(dir, "work.png")),
      "desktop: the saved picture equals the Linux program's from the same steps, pixel for pixel");
  }
  check(samePixels(path.join(out, "desktop-frame.png"), path.join(dir, "final-frame.png")),
    "desktop: the page's last frame equals the Linux program's");

  // The homepage item opens its address in a new tab (caught here: only the
  // loopback address may be visited).
  await page.evaluate(() => { window.open = (url, target) => { window.openedForTest = [url, target]; }; });
  for (let i = 0; i < 11; ++i) await click(page, at, 334, 16);
  await click(page, at, 264, 16);
  const opened = await page.evaluate(() => window.openedForTest || null);
  check(opened !== null && /^https?:\/\//.test(opened[0]) && opened[1] === "_blank",
    `desktop: the homepage item opens ${opened ? opened[0] : "nothing"} in a new tab`);
  await context.close();
}

// The desktop variant with the browser's save picker, and a picture dropped on
// the page: cancelled, the save shows nothing and save mode goes on; a write
// that fails says so in the notice and offers nothing; chosen, the picture goes
// to the chosen file and nowhere else.
async function pickerRun() {
  console.log("desktop: 1280 x 800, the save picker and a dropped picture");
  const downloads = fs.mkdtempSync(path.join(out, "downloads-"));
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: "allow", downloadPath: downloads } });
  const page = await open(context, { width: 1280, height: 800, deviceScaleFactor: 1 }, "", withSavePicker);
  const said = [];
  page.on("console", (m) => said.push(m.text()));
  const at = await place(page);
  await saveFrame(page, path.join(out, "picker-start.png"));

  // A picture dragged from the desktop and dropped on the page, through the
  // browser's own drag and drop (a real DataTransfer with the file).
  const picture = path.resolve(out, "dropped-photo.png");
  if (!fs.existsSync(picture))
    execFileSync("convert", ["-seed", "5", "-size", "300x200", "plasma:", picture]);
  const cdp = await page.createCDPSession();
  const [dx, dy] = at(600, 400);
  const data = { items: [], files: [picture], dragOperationsMask: 1 };
  for (const type of ["dragEnter", "dragOver", "drop"]) {
    await cdp.send("Input.dispatchDragEvent", { type, x: dx, y: dy, data });
    await sleep(100);
  }
  await sleep(1000);
  const drops = (await page.evaluate(() => pictavinePage.log)).filter((e) => e.kind === 7);
  check(drops.length === 1, `desktop: the dropped file reached the program (${drops.map((e) => e.text).join(", ")})`);
  await saveFrame(page, path.join(out, "picker-dropped.png"));
  check(!samePixels(path.join(out, "picker-start.png"), path.join(out, "picker-dropped.png")),
    "desktop: the frame changed when the picture was dropped");
  await page.screenshot({ path: path.join(out, "desktop-dropped.png") });

  // Save mode, then the bar: the picker is cancelled.
  await page.evaluate(() => { savePicker.answers.push({ cancel: true }, { name: "work.png", fail: "The disk is full." }); });
  await click(page, at, 144 + 16, 16);
  await click(page, at, 40, 49);
  await sleep(500);
  // Again: the chosen file cannot be written.
  await click(page, at, 40, 49);
  await sleep(800);
  await page.screenshot({ path: path.join(out, "desktop-save-failed.png") });
  const failedAt = await page.evaluate(() => pictavinePage.frames);
  const failed = said.find((t) => t.startsWith("pictavine: could not save"));
  check(failed === "pictavine: could not save /pictavine/work/work.png: The disk is full.",
    `desktop: the failed write is reported as not saved (${failed || "nothing said"})`);
  await sleep(2500);
  // A third time, to a name without its ending: written to the chosen file.
  await page.evaluate(() => { savePicker.answers.push({ name: "beach" }); });
  await click(page, at, 144 + 16, 16);
  await click(page, at, 40, 49);
  await sleep(1500);
  await page.screenshot({ path: path.join(out, "desktop-save-picked.png") });
  const t = await page.evaluate(() => savePicker);
  check(t.asked.length === 3 && t.asked.every((o) => o.suggestedName === "work.png"),
    `desktop: each save asked the picker (${t.asked.length} times)`);
  check(t.asked.every((o) => o.active), "desktop: ... each time while the click's user activation held, as the real picker needs");
  check(t.aborted === 1 && !("work.png" in t.files), "desktop: the failed write was abandoned, the chosen file left as it was");
  const stored = await readStored(page, "/pictavine/work/beach.png");
  check(stored !== null && t.files.beach === stored, "desktop: the picker's file holds the saved picture, the same bytes as the page's storage");
  await sleep(1000);
  const offered = fs.readdirSync(downloads);
  check(offered.length === 0, `desktop: nothing went to downloads beside the picker (${offered.join(", ") || "none"})`);

  const frames = await page.evaluate(() => pictavinePage.frames);
  const log = await page.evaluate(() => pictavinePage.log);
  await saveFrame(page, path.join(out, "picker-frame.png"));
  const linuxDir = path.join(out, "picker-linux");
  // The failed write is a save into a folder that is not there, for the Linux program.
  const script = scriptOf(log, frames, ["answer save cancel", `answer save ${quote(path.join(linuxDir, "missing", "work.png"))}`,
    `answer save ${quote(path.join(linuxDir, "beach.png"))}`], [{ frame: failedAt, lines: ["expect saveorload = 0"] }],
    { [drops.length ? drops[0].text : ""]: picture });
  fs.writeFileSync(path.join(out, "picker.script"), script);
  const { dir } = replay("picker", script, ["--platform", "desktop"]);
  if (stored !== null) {
    fs.writeFileSync(path.join(out, "picker-beach.png"), Buffer.from(stored, "base64"));
    check(fs.existsSync(path.join(dir, "beach.png")) && samePixels(path.join(out, "picker-beach.png"), path.join(dir, "beach.png")),
      "desktop: the picture saved through the picker, with the dropped picture, equals the Linux program's from the same steps");
  }
  check(samePixels(path.join(out, "picker-frame.png"), path.join(dir, "final-frame.png")),
    "desktop: the page's last frame equals the Linux program's");
  await context.close();
}

// The counters survive a reload: the colorizer's save counts in BnWA.txt.
async function counterRun() {
  console.log("desktop: 1280 x 800, a counter kept over a reload");
  const context = await browser.createBrowserContext();
  const page = await open(context, { width: 1280, height: 800, deviceScaleFactor: 1 }, "");
  const at = await place(page);
  // Item 8, the colorizer, on for the background; Up picks the next palette and
  // renders; Enter saves its picture once it is drawn.
  for (let i = 0; i < 8; ++i) await click(page, at, 334, 16);
  await click(page, at, 264, 16);
  await page.keyboard.press("ArrowUp", { delay: 100 });
  await sleep(3000);
  await page.screenshot({ path: path.join(out, "desktop-colorized.png") });
  await page.keyboard.press("Enter", { delay: 100 });
  await sleep(1500);
  const texts = await storedTexts(page);
  const saved = await readStored(page, "/pictavine/work/Colorized_A1.png");
  check(texts["BnWA.txt"] === "1\n" && saved !== null,
    `counters: the colorizer saved Colorized_A1.png and counted it (BnWA.txt ${JSON.stringify(texts["BnWA.txt"])})`);
  await settle();
  await page.reload({ waitUntil: "load" });
  await page.waitForFunction(() => window.pictavinePage && pictavinePage.frames > 40, { timeout: 120000 });
  const after = await storedTexts(page);
  check(after["BnWA.txt"] === "1\n" && (await readStored(page, "/pictavine/work/Colorized_A1.png")) === saved,
    "counters: a reload keeps BnWA.txt and the colorizer's picture");
  await context.close();
}

// ---- The page's figures -------------------------------------------------------------------
// Two 4000 x 3000 photos, the foreground turned and dragged: the frame time the
// page measures, with threads (cross-origin isolated) and on one thread.
const percentile = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };
async function figures(query, label) {
  const context = await browser.createBrowserContext();
  const started = Date.now();
  const page = await open(context, { width: 1280, height: 800, deviceScaleFactor: 1 }, query);
  const interactive = await page.evaluate(() => pictavinePage.firstFrameAt);
  const threads = await page.evaluate(() => pictavinePage.threads);
  const at = await place(page);
  const one = await photo(path.resolve(out, "photo-4000x3000-a.jpg"), 1);
  const two = await photo(path.resolve(out, "photo-4000x3000-b.jpg"), 2);
  await click(page, at, 16, 16);
  await pick(page, at, 72, 48, one);
  await sleep(1000);
  await click(page, at, 48, 16);
  await pick(page, at, 72, 48, two);
  await sleep(1000);
  // The foreground edited, item 4 (rotation) on, turned with Right held.
  await click(page, at, 120, 16);
  for (let i = 0; i < 4; ++i) await click(page, at, 334, 16);
  await click(page, at, 264, 16);
  await page.keyboard.down("ArrowRight");
  await sleep(600);
  await page.keyboard.up("ArrowRight");
  await sleep(300);
  await page.evaluate(() => { pictavinePage.frameTimes.length = 0; pictavinePage.drawnFrameTimes.length = 0; });
  // A move every frame or so, so that nearly every frame draws anew.
  await mouseDrag(page, at, [512, 400], [600, 460], 3000, 180);
  const all = await page.evaluate(() => pictavinePage.frameTimes.slice());
  const times = await page.evaluate(() => pictavinePage.drawnFrameTimes.slice());
  await page.screenshot({ path: path.join(out, `figures-${label}.png`) });
  const frames = await page.evaluate(() => pictavinePage.frames);
  const log = await page.evaluate(() => pictavinePage.log);
  const script = scriptOf(log, frames, [`answer open ${quote(one)}`, `answer open ${quote(two)}`], [])
    + "print picture1.angle\n";
  const { printed } = replay("figures-" + label, script, ["--platform", "desktop"]);
  const angle = Number((printed["picture1.angle"] || ["0"])[0]);
  check(angle !== 0, `figures (${label}): the foreground was turned (${angle} degrees) and dragged`);
  await context.close();
  return { threads, interactive_ms: Math.round(interactive), frames: all.length, drawn_frames: times.length,
    median_ms: +percentile(times, 0.5).toFixed(2), p95_ms: +percentile(times, 0.95).toFixed(2),
    all_frames_p95_ms: +percentile(all, 0.95).toFixed(2), wall_ms: Date.now() - started };
}

// PICTAVINE_PAGE_RUNS=phone,picker ... runs only those (for trying one out); the test command runs all.
const runs = (process.env.PICTAVINE_PAGE_RUNS || "phone,tablet,fingers,desktop,picker,counters,figures").split(",");
try {
  if (runs.includes("phone"))
    await touchRun("phone", { width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true });
  if (runs.includes("tablet"))
    await touchRun("tablet", { width: 1280, height: 800, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
  if (runs.includes("fingers"))
    await fingersRun("fingers", { width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true });
  if (runs.includes("desktop")) await desktopRun();
  if (runs.includes("picker")) await pickerRun();
  if (runs.includes("counters")) await counterRun();
  if (!runs.includes("figures")) throw null;
  const figs = { threads: await figures("", "threads"), single: await figures("?threads=0", "single") };
  check(figs.threads.threads === true && figs.single.threads === false, "figures: the isolated page has threads, ?threads=0 not");
  for (const [k, f] of Object.entries(figs))
    console.log(`  ${k}: drawn frames' median ${f.median_ms} ms, 95th ${f.p95_ms} ms (${f.drawn_frames} of ${f.frames} frames drew); interactive at ${f.interactive_ms} ms`);
  fs.writeFileSync(path.join(out, "figures.json"), JSON.stringify(figs, null, 2) + "\n");
} catch (e) {
  if (e !== null) throw e;
} finally {
  await browser.close();
}
if (failures.length) {
  console.log(`page test: ${failures.length} failed`);
  process.exit(1);
}
console.log("page test: everything held");
