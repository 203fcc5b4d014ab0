// The page around the program: it chooses the variant, places the frame in
// the viewport, queues the input the program polls, answers its pickers,
// mounts the persistent storage and offers saved pictures as downloads. The
// program's side of this is src/platform/web/.
"use strict";

(() => {
  const params = new URLSearchParams(location.search);
  const stage = document.getElementById("stage");
  const frame = document.getElementById("screen");
  const keys = document.getElementById("keys");
  const status = document.getElementById("status");
  const frameContext = frame.getContext("2d", { alpha: false });

  // ---- Which program and which variant ----------------------------------------
  // Threads need SharedArrayBuffer, which only a cross-origin isolated page has.
  const threads = self.crossOriginIsolated === true && params.get("threads") !== "0";
  const coarse = matchMedia("(pointer: coarse)").matches;
  const platform = params.get("platform") || (coarse ? "android" : "desktop");
  const ratio = () => window.devicePixelRatio || 1;
  const viewport = () => [Math.round(innerWidth * ratio()), Math.round(innerHeight * ratio())];
  const display = params.get("display") || viewport().join("x");
  const STORAGE = "/pictavine";          // persistent: the browser's IndexedDB
  const WORK = STORAGE + "/work";        // the program's working folder
  const PICKED = "/tmp/picked";          // pictures picked or dropped, for this visit only
  const args = ["--platform", platform === "android" ? "android" : "desktop", "--workdir", WORK];
  if (platform === "android" || params.has("display")) args.push("--display", display);

  // ---- The canvas ---------------------------------------------------------------
  // The program sees the page as a window of the viewport's device pixels and
  // fits its frame into it (platform::frame_area). The canvas holds the frame's
  // own pixels and is placed and scaled there by the browser, so that a frame
  // costs one copy: sharp squares at whole multiples, smoothed between them.
  let shown = null;  // where the last frame went, in device pixels: {x, y, w, h, smooth}
  function place() {
    if (!shown) return;
    const r = ratio();
    Object.assign(frame.style, { left: shown.x / r + "px", top: shown.y / r + "px",
      width: shown.w / r + "px", height: shown.h / r + "px" });
    frame.classList.toggle("pixelated", !shown.smooth);
  }

  // ---- Input --------------------------------------------------------------------
  // Kinds in the program's order (platform::InputEvent::Kind).
  const KEY_DOWN = 0, KEY_UP = 1, POINTER_MOVE = 2, BUTTON_DOWN = 3, BUTTON_UP = 4, TEXT = 5, DROP = 7, TAP = 8,
    CANCEL_PRESS = 9;
  // Events wait in `queue` for the next frame, and in `nextFrame` for the one
  // after it; once some wait there, every later one waits behind them.
  const queue = [], nextFrame = [];
  const push = (kind, code, x, y, text) => (nextFrame.length ? nextFrame : queue).push({ kind, code, x, y, text });
  const pushNextFrame = (kind, code, x, y, text) => nextFrame.push({ kind, code, x, y, text });
  // Positions in the viewport's device pixels, the window's pixels to the program.
  const canvasPoint = (e) => [Math.floor(e.clientX * ratio()), Math.floor(e.clientY * ratio())];

  // The mouse and a pen are the program's pointer as they are. Touch: one
  // finger is the pointer; several at once, lifted soon and not moved far, are
  // a tap of that many fingers (the touch variant's undo and redo); a pinch or
  // a drag of several fingers does nothing.
  // A lone finger's press waits a few frames for a second finger, so that the
  // first finger of a tap never reaches the program. It goes at once when the
  // finger moves past a tap's travel or lifts, so a drag starts as soon as it
  // moves and a quick tap is a tap.
  const HOLD_MS = 80;   // a second finger landing within this is one gesture with the first
  const TAP_MS = 300;   // a tap of several fingers is over within this, first finger down to last up
  const SLOP_PX = 10;   // in CSS pixels: each finger of a tap travels less than this
  const touches = new Map();  // finger -> {x0, y0, x, y}: where it came down and where it is (CSS pixels)
  let gesture = null;         // the touch from its first finger down to its last finger up
  let mouseButton = null;     // the mouse's or pen's pointer whose button is down
  const travel = (t) => Math.hypot(t.x - t.x0, t.y - t.y0);
  // The first finger's press, held back so far, reaches the program where the
  // finger came down; where it is now follows a frame later, so that what the
  // press grabbed keeps its place under the finger.
  function pressNow() {
    const g = gesture;
    clearTimeout(g.timer);
    g.held = false;
    g.pressed = true;
    const t = touches.get(g.first);
    push(POINTER_MOVE, 0, g.x, g.y);
    push(BUTTON_DOWN, 0, g.x, g.y);
    if (t && travel(t) > 0) {
      const [x, y] = canvasPoint({ clientX: t.x, clientY: t.y });
      pushNextFrame(POINTER_MOVE, 0, x, y);
    }
  }
  function touchDown(e) {
    touches.set(e.pointerId, { x0: e.clientX, y0: e.clientY, x: e.clientX, y: e.clientY });
    if (!gesture) {
      const [x, y] = canvasPoint(e);
      gesture = { first: e.pointerId, x, y, start: e.timeStamp, fingers: 1, several: false, tap: true,
        held: true, pressed: false, timer: setTimeout(() => { if (gesture && gesture.held) pressNow(); }, HOLD_MS) };
      return;
    }
    const g = gesture;
    g.fingers = Math.max(g.fingers, touches.size);
    if (g.several) return;
    g.several = true;
    // The first finger's press: never sent, or taken back with what it did.
    if (g.held) clearTimeout(g.timer), g.held = false;
    if (g.pressed) push(CANCEL_PRESS, 0, 0, 0), g.pressed = false;
  }
  function touchMove(e) {
    const t = touches.get(e.pointerId), g = gesture;
    if (!t || !g) return;
    t.x = e.clientX, t.y = e.clientY;
    if (travel(t) >= SLOP_PX) g.tap = false;
    if (g.several || e.pointerId !== g.first) return;
    if (g.held && !g.tap) pressNow();
    else if (g.pressed) push(POINTER_MOVE, 0, ...canvasPoint(e));
  }
  function touchUp(e) {
    if (!touches.delete(e.pointerId) || !gesture) return;
    const g = gesture;
    if (e.type === "pointercancel") g.tap = false;
    if (!g.several) {
      const [x, y] = canvasPoint(e);
      if (g.held) pressNow(), pushNextFrame(POINTER_MOVE, 0, x, y);
      else push(POINTER_MOVE, 0, x, y);
      push(BUTTON_UP, 0, x, y);
      gesture = null;
      return;
    }
    if (touches.size > 0) return;
    if (g.tap && e.timeStamp - g.start < TAP_MS) push(TAP, g.fingers, 0, 0);
    gesture = null;
  }

  stage.addEventListener("pointerdown", (e) => {
    stage.setPointerCapture(e.pointerId);
    if (wantText) keys.focus({ preventScroll: true });
    e.preventDefault();
    if (e.pointerType === "touch") {
      if (mouseButton === null) touchDown(e);
      return;
    }
    if (gesture || (mouseButton !== null && mouseButton !== e.pointerId)) return;
    if (e.pointerType !== "mouse") mouseButton = e.pointerId;
    const [x, y] = canvasPoint(e);
    push(POINTER_MOVE, 0, x, y);
    push(BUTTON_DOWN, e.button === 2 ? 1 : 0, x, y);
  });
  stage.addEventListener("pointermove", (e) => {
    if (e.pointerType === "touch") return touchMove(e);
    if (gesture || (mouseButton !== null && mouseButton !== e.pointerId)) return;
    push(POINTER_MOVE, 0, ...canvasPoint(e));
  });
  const lift = (e) => {
    if (e.pointerType === "touch") return touchUp(e);
    if (gesture || (mouseButton !== null && mouseButton !== e.pointerId)) return;
    mouseButton = null;
    const [x, y] = canvasPoint(e);
    push(POINTER_MOVE, 0, x, y);
    push(BUTTON_UP, e.button === 2 ? 1 : 0, x, y);
  };
  stage.addEventListener("pointerup", lift);
  stage.addEventListener("pointercancel", lift);
  stage.addEventListener("contextmenu", (e) => e.preventDefault());

  // Keys by name; the program knows which it takes. Typed characters come as
  // text: from the hidden field while it has the focus (touch keyboards type
  // there), else from the key itself.
  // With Ctrl, only Z and Y (undo and redo, with Shift or without) are the
  // program's; every other Ctrl key stays the browser's.
  const pageKeys = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", " ", "Backspace", "End", "Enter", "F1"]);
  addEventListener("keydown", (e) => {
    if (!saveDialog.hidden || e.metaKey || e.altKey) return;
    if (e.ctrlKey && e.key !== "Control" && !/^[zy]$/i.test(e.key)) return;
    push(KEY_DOWN, 0, 0, 0, e.key);
    if (e.key.length === 1 && !e.ctrlKey && e.target !== keys) push(TEXT, 0, 0, 0, e.key);
    if (e.target !== keys && (pageKeys.has(e.key) || e.key.length === 1)) e.preventDefault();
  });
  addEventListener("keyup", (e) => {
    if (!saveDialog.hidden) return;
    push(KEY_UP, 0, 0, 0, e.key);
  });
  keys.addEventListener("beforeinput", (e) => {
    // A touch keyboard's backspace may come as an edit without a key.
    if (e.inputType === "deleteContentBackward") {
      push(KEY_DOWN, 0, 0, 0, "Backspace");
      push(KEY_UP, 0, 0, 0, "Backspace");
    }
  });
  keys.addEventListener("input", (e) => {
    if (e.data) push(TEXT, 0, 0, 0, e.data);
    keys.value = "";
  });
  let wantText = false;

  // ---- Files in and out -----------------------------------------------------------
  async function store(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    FS.mkdirTree(PICKED);
    // A name of ours: the picked file's own name may hold anything.
    const name = file.name.replace(/[\/\\\0]/g, "_") || "picture";
    const path = PICKED + "/" + name;
    FS.writeFile(path, bytes);
    return path;
  }
  let picking = null;
  function pickFile(accept) {
    return new Promise((resolve) => {
      const input = document.createElement("input");
      input.type = "file";
      if (accept) input.accept = accept;
      let done = false;
      const finish = (path) => {
        if (done) return;
        done = true;
        picking = null;
        resolve(path);
      };
      picking = finish;
      input.addEventListener("change", () => {
        if (input.files && input.files[0]) store(input.files[0]).then(finish, () => finish(null));
        else finish(null);
      });
      input.addEventListener("cancel", () => finish(null));
      input.click();
    });
  }
  // A file dropped on the page: it answers an open picker, or loads as a drop.
  addEventListener("dragover", (e) => e.preventDefault());
  addEventListener("drop", (e) => {
    e.preventDefault();
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (!file) return;
    store(file).then((path) => {
      if (picking) picking(path);
      else push(DROP, 0, 0, 0, path);
    });
  });

  // The save dialog: the browser's save picker where it has one (the File
  // System Access API), which chooses the file the picture is written to as
  // well; else a dialog of our own, and the picture is offered as a download.
  const saveDialog = document.getElementById("save");
  const saveName = document.getElementById("save-name");
  const chosen = new Map();  // a saved picture's path -> the file the picker chose for it
  const pngName = (name) => {
    name = name.trim().replace(/[\/\\\0]/g, "_");
    return name && !/\.png$/i.test(name) ? name + ".png" : name;
  };
  async function askSaveName(folder) {
    if (typeof self.showSaveFilePicker === "function") {
      let handle = null;
      try {
        handle = await self.showSaveFilePicker({ suggestedName: "work.png", excludeAcceptAllOption: true,
          types: [{ description: "PNG file", accept: { "image/png": [".png"] } }] });
      } catch (e) {
        // Cancelled: no name, as any cancelled dialog. Refused (the click is
        // too long ago, or the page may not ask here): our own dialog instead.
        if (e && e.name === "AbortError") return null;
      }
      const name = handle ? pngName(handle.name) : "";
      if (name) {
        chosen.set(folder + "/" + name, handle);
        return folder + "/" + name;
      }
    }
    return askOwnSaveName(folder);
  }
  // The program has written `path`: its bytes go to the file the picker chose,
  // and the save holds once they are there. "" when written (or nothing was
  // chosen for it), else the browser's reason. The browser writes a file it
  // puts in place only when closed, so a failure leaves the earlier one whole.
  async function deliver(path) {
    const handle = chosen.get(path);
    if (!handle) return "";
    chosen.delete(path);
    handedOver.set(path, stampOf(path));
    let writable = null;
    try {
      writable = await handle.createWritable();
      await writable.write(FS.readFile(path));
      await writable.close();
      return "";
    } catch (e) {
      if (writable) await writable.abort().catch(() => {});
      return (e && e.message) || "the browser did not write it";
    }
  }
  function askOwnSaveName(folder) {
    return new Promise((resolve) => {
      saveDialog.hidden = false;
      saveName.focus();
      saveName.select();
      const finish = (name) => {
        saveDialog.hidden = true;
        saveDialog.onsubmit = null;
        document.getElementById("save-cancel").onclick = null;
        stage.focus();
        resolve(name);
      };
      saveDialog.onsubmit = (e) => {
        e.preventDefault();
        const name = pngName(saveName.value);
        finish(name ? folder + "/" + name : null);
      };
      document.getElementById("save-cancel").onclick = () => finish(null);
      saveDialog.onkeydown = (e) => { if (e.key === "Escape") finish(null); };
    });
  }

  // Every picture the program saves is offered as a download too, as soon as
  // it is whole (the program writes a temporary file and renames it), but for
  // those the save picker has taken. The sketch pad's working canvas is the
  // program's own, not a saved picture.
  const seen = new Map();
  const handedOver = new Map();  // path -> its stamp when the picker's file took it
  const ownFiles = new Set(["bkg.png"]);
  const stampOf = (path) => { try { const st = FS.stat(path); return st.mtime.getTime() + ":" + st.size; } catch (e) { return ""; } };
  function walk(folder, out) {
    let names = [];
    try { names = FS.readdir(folder); } catch (e) { return; }
    for (const name of names) {
      if (name === "." || name === "..") continue;
      const path = folder + "/" + name;
      let st;
      try { st = FS.stat(path); } catch (e) { continue; }
      if (FS.isDir(st.mode)) walk(path, out);
      else out.set(path, stampOf(path));
    }
  }
  function offer(path) {
    const bytes = FS.readFile(path);
    const url = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
    const a = document.createElement("a");
    a.href = url;
    a.download = path.slice(path.lastIndexOf("/") + 1);
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }
  let syncing = false, dirty = false;
  function persist() {
    if (syncing) { dirty = true; return; }
    syncing = true;
    FS.syncfs(false, (err) => {
      syncing = false;
      if (err) console.warn("pictavine: the storage was not written:", err);
      if (dirty) { dirty = false; persist(); }
    });
  }
  function watch(first) {
    const now = new Map();
    walk(WORK, now);
    let changed = false;
    for (const [path, stamp] of now) {
      if (seen.get(path) === stamp) continue;
      changed = true;
      const name = path.slice(path.lastIndexOf("/") + 1);
      if (!first && /\.png$/i.test(name) && !ownFiles.has(name) && !path.startsWith(WORK + "/.") &&
          handedOver.get(path) !== stamp) offer(path);
    }
    if (now.size !== seen.size) changed = true;
    seen.clear();
    for (const [k, v] of now) seen.set(k, v);
    if (changed && !first) persist();
  }
  addEventListener("pagehide", () => { watch(false); });
  document.addEventListener("visibilitychange", () => { if (document.hidden) watch(false); });

  // ---- Animation frames -------------------------------------------------------------
  // The program waits for the next one between frames; while it waits, the page runs.
  // The page notes how long each frame took the program: from the animation
  // frame it ran on to its wait for the next one.
  // Frames that showed something new are noted apart: a frame left as it
  // was costs next to nothing.
  let frameStart = 0, drew = false, image = null;
  function animationFrame() {
    if (frameStart) {
      const took = performance.now() - frameStart;
      page.frameTimes.push(took);
      if (drew) page.drawnFrameTimes.push(took);
      for (const list of [page.frameTimes, page.drawnFrameTimes]) if (list.length > 4000) list.splice(0, 2000);
      frameStart = 0;
      drew = false;
    }
    return new Promise((resolve) => requestAnimationFrame(resolve));
  }

  // ---- The program's side ---------------------------------------------------------------
  const page = {
    width: () => viewport()[0],
    height: () => viewport()[1],
    nextEvent() {
      const e = queue.shift();
      // The program has taken this frame's events: the next frame's queue up behind them.
      if (!e) queue.push(...nextFrame.splice(0));
      return e;
    },
    show(rgba, w, h, x, y, aw, ah, smooth) {
      if (frame.width !== w || frame.height !== h) {
        frame.width = w;
        frame.height = h;
      }
      if (!image || image.width !== w || image.height !== h) image = new ImageData(w, h);
      image.data.set(HEAPU8.subarray(rgba, rgba + w * h * 4));
      frameContext.putImageData(image, 0, 0);
      if (!shown || shown.x !== x || shown.y !== y || shown.w !== aw || shown.h !== ah || shown.smooth !== !!smooth) {
        shown = { x, y, w: aw, h: ah, smooth: !!smooth };
        place();
      }
      drew = true;
      if (!page.firstFrameAt) {
        page.firstFrameAt = performance.now();
        status.textContent = "";
      }
    },
    setCursor(hidden) {
      stage.classList.toggle("hidden-pointer", hidden);
      stage.classList.toggle("crosshair", !hidden);
    },
    // Each event the program took: {frame, kind, code, x, y, text}, and when
    // its text prompt opened and closed: {frame, prompt}.
    log: [],
    taken(frame, kind, code, x, y, text) { page.log.push({ frame, kind, code, x, y, text }); },
    frames: 0,
    textInput(frame, on) {
      page.log.push({ frame, prompt: on });
      wantText = on;
      if (on) keys.focus({ preventScroll: true });
      else keys.blur();
    },
    animationFrame,
    frameStarts: () => { frameStart = performance.now(); },
    pickFile: (accept) => pickFile(accept),
    saveName: (folder) => askSaveName(folder),
    deliver: (path) => deliver(path),
    openUrl(url) {
      if (/^https?:\/\//i.test(url)) window.open(url, "_blank", "noopener");
    },
    firstFrameAt: 0,
    frameTimes: [],
    drawnFrameTimes: [],
    frameSize: () => [frame.width, frame.height],
    shownArea: () => shown,
    frameImage: () => frame.toDataURL("image/png"),
    args,
    threads,
    platform,
  };
  window.pictavinePage = page;

  // ---- Starting ---------------------------------------------------------------------
  window.Module = {
    arguments: args.slice(),
    pvPage: page,
    preRun: [() => {
      FS.mkdir(STORAGE);
      FS.mount(IDBFS, {}, STORAGE);
      addRunDependency("storage");
      FS.syncfs(true, (err) => {
        if (err) console.warn("pictavine: the storage could not be read:", err);
        try { FS.mkdirTree(WORK); } catch (e) { /* there already */ }
        watch(true);
        setInterval(() => watch(false), 500);
        removeRunDependency("storage");
      });
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => { status.textContent = "Pictavine stopped: " + what; },
  };
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist();
  if ("serviceWorker" in navigator && location.protocol !== "file:") {
    navigator.serviceWorker.register("service-worker.js").catch(() => {});
  }
  const script = document.createElement("script");
  script.src = threads ? "pictavine-mt.js" : "pictavine.js";
  script.onerror = () => { status.textContent = "Pictavine could not be loaded."; };
  document.body.appendChild(script);
})();
