// The page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core. Plays the first screen, the logo, the title, a match, a
// pad, the sound, the save across a reload, a screenshot and the movie, and
// writes screenshots and figures to OUT_DIR.
//
//   node test_page.mjs URL OUT_DIR NATIVE_TITLE_PNG TITLE_FRAME
//
// URL serves the page (under a sub-path, to hold it to relative URLs);
// NATIVE_TITLE_PNG is the native runner's dump of frame TITLE_FRAME.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

const [url, outDir, nativeTitlePng, titleFrameText] = process.argv.slice(2);
const titleFrame = Number(titleFrameText);
fs.mkdirSync(outDir, { recursive: true });
const downloads = path.join(outDir, 'downloads');
fs.rmSync(downloads, { recursive: true, force: true });
fs.mkdirSync(downloads, { recursive: true });

const results = [];
const figures = {};
let failed = 0;
function check(name, ok, detail = '') {
  results.push({ name, ok, detail });
  if (!ok) failed += 1;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function waitFor(page, test, what, timeoutMs = 30000, argument = undefined) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const value = await page.evaluate(test, argument);
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}
const frames = (page) => page.evaluate(() => window.tesselPage.frames);
const scene = (page) => page.evaluate(() => Module._tessel_scene());
const keyHold = (page, key) => page.evaluate((k) => Module._tessel_key_hold(k), key);
async function waitFrames(page, count, timeoutMs = 60000) {
  await waitFor(page, (n) => window.tesselPage.frames >= n, `frame ${count}`, timeoutMs, count);
}
async function shot(page, name) {
  await page.screenshot({ path: path.join(outDir, name) });
}

// The back buffer of the frame body `frame` as PNG bytes: the page dumps it
// from inside that frame, at the point where the runner dumps.
async function dumpAt(page, frame) {
  await page.evaluate((n) => {
    window.tesselDumped = null;
    const before = Module.tesselFrame;
    Module.tesselFrame = (f) => {
      before(f);
      if (f === n) {
        Module.ccall('tessel_dump_frame', 'number', ['string'], ['/frame.png']);
        window.tesselDumped = Array.from(FS.readFile('/frame.png'));
        Module.tesselFrame = before;
      }
    };
  }, frame);
  const bytes = await waitFor(page, () => window.tesselDumped, `the dump of frame ${frame}`, 60000);
  return Buffer.from(bytes);
}

// Decodes an 8-bit RGB/RGBA PNG (no interlace) into { width, height, rgb }.
async function decodePng(buffer) {
  const zlib = await import('node:zlib');
  let pos = 8, width = 0, height = 0, colour = 0;
  const idat = [];
  while (pos < buffer.length) {
    const size = buffer.readUInt32BE(pos);
    const kind = buffer.toString('latin1', pos + 4, pos + 8);
    const body = buffer.subarray(pos + 8, pos + 8 + size);
    if (kind === 'IHDR') { width = body.readUInt32BE(0); height = body.readUInt32BE(4); colour = body[9]; }
    if (kind === 'IDAT') idat.push(body);
    pos += 12 + size;
  }
  const bpp = colour === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * bpp;
  const out = Buffer.alloc(width * height * 3);
  let prev = Buffer.alloc(stride);
  for (let y = 0, i = 0; y < height; y++) {
    const kind = raw[i++];
    const line = Buffer.from(raw.subarray(i, i + stride));
    i += stride;
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? line[x - bpp] : 0, b = prev[x], c = x >= bpp ? prev[x - bpp] : 0;
      let p = 0;
      if (kind === 1) p = a; else if (kind === 2) p = b; else if (kind === 3) p = (a + b) >> 1;
      else if (kind === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[x] = (line[x] + p) & 255;
    }
    for (let x = 0; x < width; x++) line.copy(out, (y * width + x) * 3, x * bpp, x * bpp + 3);
    prev = line;
  }
  return { width, height, rgb: out };
}

// Share of the 640 x 480 picture's pixels that the canvas shows within a
// small tolerance, sampling the canvas at the centre of each game pixel.
async function compareCanvas(page, native) {
  const shotBuffer = await page.screenshot({ type: 'png' });
  const picture = await decodePng(Buffer.from(shotBuffer));
  const rect = await page.evaluate(() => {
    const c = document.getElementById('canvas').getBoundingClientRect();
    const unit = Math.floor(Math.min(c.width / 4, c.height / 3));
    const w = 4 * unit, h = 3 * unit;
    return { x: c.left + Math.floor((c.width - w) / 2), y: c.top + Math.floor((c.height - h) / 2), w, h };
  });
  let same = 0;
  for (let y = 0; y < native.height; y++) {
    for (let x = 0; x < native.width; x++) {
      const sx = Math.floor(rect.x + (x + 0.5) * rect.w / native.width);
      const sy = Math.floor(rect.y + (y + 0.5) * rect.h / native.height);
      const s = (sy * picture.width + sx) * 3, n = (y * native.width + x) * 3;
      if (Math.abs(picture.rgb[s] - native.rgb[n]) <= 8 && Math.abs(picture.rgb[s + 1] - native.rgb[n + 1]) <= 8 &&
          Math.abs(picture.rgb[s + 2] - native.rgb[n + 2]) <= 8) same += 1;
    }
  }
  return { share: same / (native.width * native.height), rect };
}

const KEY_SPACE = 0x39, KEY_A = 0x1E;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tessel-chromium-'));
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  userDataDir: profile,
  args: ['--headless', '--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--enable-unsafe-swiftshader',
    '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--window-size=1400,1000'],
});

try {
  const page = await browser.newPage();
  const logs = [];
  page.on('console', (message) => logs.push(message.type() + ': ' + message.text()));
  page.on('pageerror', (error) => logs.push('pageerror: ' + error.message));
  page.on('console', (message) => { if (message.type() === 'error' || message.type() === 'warn') console.log('browser ' + message.text()); });
  await page.setViewport({ width: 1400, height: 1000 });
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: path.resolve(downloads) });

  // ---- The first screen, in Japanese and in English ----
  await page.evaluateOnNewDocument(() => {
    if (sessionStorage.getItem('tessel-test-japanese')) {
      Object.defineProperty(navigator, 'language', { get: () => 'ja-JP' });
    }
  });
  await page.goto(url, { waitUntil: 'load' });
  await page.evaluate(() => sessionStorage.setItem('tessel-test-japanese', '1'));
  await page.reload({ waitUntil: 'load' });
  const japanese = await page.$eval('#play-in-page', (b) => b.textContent);
  check('first screen in Japanese', japanese === 'ページで遊ぶ', japanese);
  await shot(page, '01-first-screen-ja.png');
  await page.evaluate(() => sessionStorage.removeItem('tessel-test-japanese'));
  await page.reload({ waitUntil: 'load' });
  const english = await page.$$eval('#choices button', (list) => list.map((b) => b.textContent));
  check('first screen in English', english.join('|') === 'Play in the page|Full screen|Leave', english.join('|'));
  await shot(page, '01-first-screen.png');

  // ---- The click, the logo, the title ----
  const clickedAt = Date.now();
  await page.click('#play-in-page');
  await waitFrames(page, 1, 90000);
  const firstFrameMs = await page.evaluate(() => window.tesselPage.firstFrameMs);
  figures.click_to_first_frame_ms = firstFrameMs;
  check('logo runs after the click', firstFrameMs !== null, `first frame body ${firstFrameMs.toFixed(0)} ms after the click`);
  await waitFrames(page, 150);
  await shot(page, '02-logo.png');
  check('scene is the logo', (await scene(page)) === 0);

  const titleBytes = await dumpAt(page, titleFrame);
  const nativeBytes = fs.readFileSync(nativeTitlePng);
  fs.writeFileSync(path.join(outDir, `page-frame-${titleFrame}.png`), titleBytes);
  check(`back buffer of frame ${titleFrame} (title) is the native runner's, byte for byte`,
    titleBytes.equals(nativeBytes), `${titleBytes.length} and ${nativeBytes.length} bytes`);
  // A first start (no settings file yet) shows the player's layer's note
  // over the picture for 10 s from the game's start, which comes before its
  // first frame: the canvas is taken once it has gone, however fast the
  // page reached the dumped frame.
  await sleep(Math.max(300, clickedAt + firstFrameMs + 10500 - Date.now()));
  const native = await decodePng(nativeBytes);
  const canvas = await compareCanvas(page, native);
  figures.title_canvas_same_share = canvas.share;
  // The canvas is taken after the dumped frame; the title's blinking line
  // may differ, the rest must be the same picture.
  check('canvas shows the native title frame', canvas.share > 0.97,
    `${(100 * canvas.share).toFixed(2)}% of pixels within 8 levels, picture ${canvas.rect.w}x${canvas.rect.h}`);
  await shot(page, '03-title.png');
  check('scene is the title', (await scene(page)) === 1);
  const picture = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return { width: c.width, height: c.height, style: getComputedStyle(c).imageRendering };
  });
  check('canvas crisp, the picture a whole multiple', canvas.rect.w % 640 === 0 && picture.style === 'pixelated',
    `canvas ${picture.width}x${picture.height}, picture ${canvas.rect.w}x${canvas.rect.h}, ${picture.style}`);

  // ---- Sound ----
  const audio0 = await page.evaluate(() => {
    const context = Module.SDL2 && Module.SDL2.audioContext;
    return context ? { state: context.state, time: context.currentTime, rate: context.sampleRate } : null;
  });
  await sleep(1000);
  const audio1 = await page.evaluate(() => {
    const context = Module.SDL2 && Module.SDL2.audioContext;
    return context ? { state: context.state, time: context.currentTime } : null;
  });
  check('sound runs', audio0 && audio1 && audio1.state === 'running' && audio1.time > audio0.time + 0.5,
    audio0 && audio1 ? `${audio1.state} at ${audio0.rate} Hz, ${(audio1.time - audio0.time).toFixed(2)} s of sound in 1 s` : 'no audio context');

  // ---- The editors: F1 sets the speed (kept in Data.dat across the reload) ----
  await page.keyboard.press('F1');
  await sleep(300);
  await page.keyboard.type('12');
  await page.keyboard.press('Enter');
  await sleep(300);

  // ---- A match: Space starts it, A serves, a pad button reaches the game ----
  const scrollBefore = await page.evaluate(() => [window.scrollX, window.scrollY]);
  await page.keyboard.press('Space');
  await waitFor(page, () => Module._tessel_scene() === 2, 'the match', 20000);
  check('Space starts a match', true);
  // Loading and the fade-in, counted in frames as the game counts them.
  await waitFrames(page, (await frames(page)) + 150);
  await page.keyboard.down('a');
  await waitFor(page, () => Module._tessel_key_hold(0x1E) > 0, 'A held', 5000);
  await page.keyboard.up('a');
  await sleep(500);
  const afterServe1 = await dumpAt(page, (await frames(page)) + 2);
  const afterServe2 = await dumpAt(page, (await frames(page)) + 10);
  check('A serves: the ball is in play', !afterServe1.equals(afterServe2));
  await shot(page, '04-match.png');
  const scrollAfter = await page.evaluate(() => [window.scrollX, window.scrollY]);
  check('Space and the arrows leave the page where it is', scrollBefore.join() === scrollAfter.join(),
    `${scrollBefore} -> ${scrollAfter}`);

  await page.evaluate(() => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
    const pad = { id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
      timestamp: performance.now(), axes: [0, 0, 0, 0], buttons };
    window.testPad = pad;
    navigator.getGamepads = () => [pad, null, null, null];
    const event = new Event('gamepadconnected');
    event.gamepad = pad;
    window.dispatchEvent(event);
  });
  await sleep(300);
  await page.evaluate(() => {   // Start (button 9) stands for Space
    window.testPad.buttons[9] = { pressed: true, touched: true, value: 1 };
    window.testPad.timestamp = performance.now();
  });
  const padHold = await waitFor(page, () => Module._tessel_key_hold(0x39), 'the pad button', 5000).catch(() => 0);
  await page.evaluate(() => {
    window.testPad.buttons[9] = { pressed: false, touched: false, value: 0 };
    window.testPad.timestamp = performance.now();
  });
  check('a pad button reaches the game (Start holds Space)', padHold > 0, `KeyHold[Space] ${padHold}`);
  await sleep(500);
  await shot(page, '05-match-paused-by-pad.png');

  // ---- Hidden page: the game waits ----
  const hide = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await hide(true);
  await sleep(300);
  const hiddenFrom = await frames(page);
  await sleep(1000);
  const hiddenTo = await frames(page);
  await hide(false);
  await sleep(500);
  const shownTo = await frames(page);
  check('the game waits while the page is hidden', hiddenTo === hiddenFrom && shownTo > hiddenTo,
    `frames ${hiddenFrom} -> ${hiddenTo} hidden, ${shownTo} shown again`);

  // ---- Leave the match, take a screenshot with F11 ----
  await page.keyboard.press('Backspace');
  await waitFor(page, () => Module._tessel_scene() === 1, 'the title again', 20000);
  await page.keyboard.press('F11');
  await waitFor(page, () => window.tesselPage.downloads.length > 0, 'the screenshot download', 10000).catch(() => 0);
  await sleep(1000);
  const handed = await page.evaluate(() => window.tesselPage.downloads);
  const downloaded = fs.readdirSync(downloads).filter((name) => name.endsWith('.bmp'));
  const bmp = downloaded.length ? fs.readFileSync(path.join(downloads, downloaded[0])) : Buffer.alloc(0);
  check('F11 hands a screenshot over as a download', handed.length === 1 && downloaded.length === 1 &&
    bmp.toString('latin1', 0, 2) === 'BM' && bmp.length === 54 + 640 * 480 * 3,
    `${handed.map((d) => d.name).join()} -> ${downloaded.join()} (${bmp.length} bytes)`);

  // ---- Data.dat across a reload ----
  await page.reload({ waitUntil: 'load' });
  await page.click('#play-in-page');
  await waitFrames(page, 5, 60000);
  const saved = await page.evaluate(() => Array.from(FS.readFile('/tessel/Data.dat')));
  const speed = Buffer.from(saved).readInt32LE(4);
  check('Data.dat kept across a reload (speed set with F1)', saved.length === 39220 && speed === 12,
    `${saved.length} bytes, speed ${speed}`);

  // ---- The staff-roll movie from the console ----
  // The title takes keys once its fade-in is over (frame 470 of a start);
  // a key pressed during the fade is not the game's, on the desktop too.
  await waitFor(page, () => Module._tessel_scene() === 1 && window.tesselPage.frames > 600, 'the title', 120000);
  // ---- The player's layer over the title: it holds the game, and a
  // setting changed there lands in settings.ini beside Data.dat ----
  await page.keyboard.press('F10');
  await sleep(500);
  const heldFrom = await frames(page);
  await sleep(1000);
  const heldTo = await frames(page);
  await shot(page, '06-layer.png');
  for (const key of ['ArrowRight', 'ArrowDown', 'ArrowDown', 'ArrowLeft']) await page.keyboard.press(key);
  await sleep(300);
  const settings = await page.evaluate(() => new TextDecoder().decode(FS.readFile('/tessel/settings.ini')));
  await page.keyboard.press('Escape');
  await waitFrames(page, heldTo + 30);
  check('F10 opens the layer over the held game; its setting is kept',
    heldTo === heldFrom && /^effects = 95$/m.test(settings),
    `frames ${heldFrom} -> ${heldTo} while open, ${(settings.match(/^effects = .*$/m) || ['no effects line'])[0]}`);

  await page.keyboard.press('F4');
  await sleep(300);
  await page.keyboard.type('STAFF');
  await page.keyboard.press('Enter');
  await waitFor(page, () => Module._tessel_scene() === 100, 'the staff roll', 60000);
  await sleep(1500);
  const movieTime0 = await page.evaluate(() => Module.SDL2.audioContext.currentTime);
  await shot(page, '07-movie.png');
  const movieA = await page.screenshot({ type: 'png' });
  await sleep(1500);
  const movieB = await page.screenshot({ type: 'png' });
  const movieTime1 = await page.evaluate(() => Module.SDL2.audioContext.currentTime);
  await shot(page, '08-movie-later.png');
  check('the movie plays, with sound running', !Buffer.from(movieA).equals(Buffer.from(movieB)) &&
    (await scene(page)) === 100 && movieTime1 > movieTime0 + 1,
    `pictures differ 1.5 s apart, ${(movieTime1 - movieTime0).toFixed(2)} s of sound`);
  await page.keyboard.press('Space');
  await waitFor(page, () => Module._tessel_scene() === 0, 'the logo after the movie', 60000);
  check('a key ends the movie, back to the logo', true);

  fs.writeFileSync(path.join(outDir, 'browser-log.txt'), logs.join('\n') + '\n');
} catch (error) {
  check('page test ran to its end', false, error.message);
  for (const open of await browser.pages()) {
    const state = await open.evaluate(() => JSON.stringify(window.tesselPage) + ' ' +
      document.getElementById('status').textContent).catch(() => '');
    console.log('page state: ' + state);
    await open.screenshot({ path: path.join(outDir, 'failure.png') }).catch(() => {});
  }
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

fs.writeFileSync(path.join(outDir, 'page-figures.json'), JSON.stringify({ figures, results }, null, 1));
const passed = results.filter((r) => r.ok).length;
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
