// The page around the game: its first screen (the desktop's start-up
// question), the download of the media archive, the game's folder in the
// browser's storage, full screen, and the screenshots handed over as
// downloads. Every URL is relative, so the page works from any path.
'use strict';

(function () {
  const japanese = (navigator.language || '').toLowerCase().startsWith('ja');
  const text = japanese ? {
    question: 'ブラウザーの中で遊びますか？',
    play: 'ページで遊ぶ',
    full: '全画面で遊ぶ',
    leave: 'やめる',
    loading: 'データを読み込んでいます…',
    starting: '起動しています…',
    left: 'ゲームは起動しませんでした。ページを再読み込みすると遊べます。',
    ended: 'ゲームは終了しました。ページを再読み込みすると、もう一度遊べます。',
    failed: '起動できませんでした: ',
    noStorage: '（このブラウザーでは記録を保存できません）',
    fullScreenButton: '全画面',
  } : {
    question: 'Play Tessel in this page?',
    play: 'Play in the page',
    full: 'Full screen',
    leave: 'Leave',
    loading: 'Loading the game data…',
    starting: 'Starting…',
    left: 'The game was not started. Reload the page to play.',
    ended: 'The game has ended. Reload the page to play again.',
    failed: 'The game cannot start: ',
    noStorage: '(this browser keeps no saves for this page)',
    fullScreenButton: 'Full screen',
  };

  const element = (id) => document.getElementById(id);
  const stage = element('stage');
  const canvas = element('canvas');
  const firstScreen = element('first-screen');
  const status = element('status');
  const buttons = ['play-in-page', 'play-full-screen', 'leave'].map(element);
  document.documentElement.lang = japanese ? 'ja' : 'en';
  element('question').textContent = text.question;
  buttons[0].textContent = text.play;
  buttons[1].textContent = text.full;
  buttons[2].textContent = text.leave;
  const fullScreenButton = element('full-screen-button');
  fullScreenButton.textContent = text.fullScreenButton;

  // What the tests and the figures read.
  const page = window.tesselPage = {
    clickMs: null,        // performance.now() of the answer
    firstFrameMs: null,   // from the answer to the first frame body
    frames: 0,            // frame bodies run
    ended: null,          // GameMain's status once the game has ended
    archiveBytes: 0,
    storage: true,        // the browser's storage could be opened
    downloads: [],        // screenshots handed over: { name, size }
    error: null,
  };

  const gameFolder = '/tessel';
  const storedFolder = '/persist';
  const archiveName = 'media.K-VA';
  const screenshotFolder = 'ScreenShot';

  // ---- The media archive, fetched at once with a progress bar ----
  const progress = element('progress');
  const progressBar = element('progress-bar');
  const archive = (async () => {
    const response = await fetch(archiveName);
    if (!response.ok) throw new Error(archiveName + ': HTTP ' + response.status);
    const total = Number(response.headers.get('Content-Length')) || 0;
    if (!response.body || !total) return new Uint8Array(await response.arrayBuffer());
    const bytes = new Uint8Array(total);
    const reader = response.body.getReader();
    let received = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (received + value.length > total) throw new Error(archiveName + ': longer than announced');
      bytes.set(value, received);
      received += value.length;
      progressBar.style.width = (100 * received / total).toFixed(1) + '%';
    }
    if (received !== total) throw new Error(archiveName + ': cut short');
    return bytes;
  })();

  // ---- The game's folder and the browser's storage ----
  // The game plays in /tessel (memory); its own files there are copied into
  // /persist (IndexedDB) whenever they change, and back at the next visit.
  // The archive stays out of the storage: it is fetched again (from the
  // browser's cache) on every visit.
  const copiedStamps = new Map();   // path in /tessel -> "mtime size" last copied

  function ignoredInFolder(parent, name) {
    return parent === gameFolder && (name === archiveName || name === screenshotFolder);
  }

  function entries(folder) {
    return FS.readdir(folder).filter((name) => name !== '.' && name !== '..');
  }

  function makeFolder(path) {
    try { FS.mkdir(path); } catch (e) { /* already there */ }
  }

  // Copies the files of `from` into `to` that differ by time or size, and
  // removes from `to` what `from` no longer has. True when anything changed.
  function mirror(from, to, stamps) {
    let changed = false;
    const present = new Set();
    for (const name of entries(from)) {
      if (ignoredInFolder(from, name)) continue;
      present.add(name);
      const source = from + '/' + name, target = to + '/' + name;
      const info = FS.stat(source);
      if (FS.isDir(info.mode)) {
        makeFolder(target);
        changed = mirror(source, target, stamps) || changed;
      } else if (FS.isFile(info.mode)) {
        const stamp = info.mtime.getTime() + ' ' + info.size;
        if (stamps && stamps.get(source) === stamp) continue;
        FS.writeFile(target, FS.readFile(source));
        if (stamps) stamps.set(source, stamp);
        changed = true;
      }
    }
    for (const name of entries(to)) {
      if (present.has(name) || ignoredInFolder(from, name)) continue;
      const target = to + '/' + name;
      removeTree(target);
      changed = true;
    }
    return changed;
  }

  function removeTree(path) {
    if (FS.isDir(FS.stat(path).mode)) {
      for (const name of entries(path)) removeTree(path + '/' + name);
      FS.rmdir(path);
    } else {
      FS.unlink(path);
    }
  }

  let syncing = false, syncAgain = false;
  function storeToBrowser() {
    if (!page.storage) return;
    if (!mirror(gameFolder, storedFolder, copiedStamps) && !syncAgain) return;
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    syncAgain = false;
    FS.syncfs(false, (error) => {
      syncing = false;
      if (error) console.warn('tessel: storing the saves failed', error);
      if (syncAgain) storeToBrowser();
    });
  }

  function restoreFromBrowser() {
    makeFolder(storedFolder);
    makeFolder(gameFolder);
    try {
      FS.mount(IDBFS, {}, storedFolder);
    } catch (e) {
      page.storage = false;
      return;
    }
    addRunDependency('tessel-storage');
    FS.syncfs(true, (error) => {
      if (error) {
        page.storage = false;
        console.warn('tessel: the browser keeps no saves', error);
      } else {
        mirror(storedFolder, gameFolder, null);
        // What was just restored needs no copy back.
        mirror(gameFolder, storedFolder, copiedStamps);
      }
      makeFolder(gameFolder + '/' + screenshotFolder);
      removeRunDependency('tessel-storage');
    });
  }

  // ---- Screenshots: F11 writes a BMP; the page hands it over as a download ----
  function handOverScreenshots() {
    const folder = gameFolder + '/' + screenshotFolder;
    let names;
    try { names = entries(folder); } catch (e) { return; }
    for (const name of names) {
      const path = folder + '/' + name;
      if (!FS.isFile(FS.stat(path).mode)) continue;
      const bytes = FS.readFile(path);
      FS.unlink(path);
      const url = URL.createObjectURL(new Blob([bytes], { type: 'image/bmp' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 10000);
      page.downloads.push({ name, size: bytes.length });
    }
  }

  // ---- The canvas's size: as the desktop sizes its window ----
  // The largest whole multiple of 640 x 480 in real pixels that fits the
  // page (or the screen in full screen); a page smaller than 640 x 480 gets
  // the largest 4:3 size. SDL follows the canvas's size on the window's
  // resize event, which reaches this listener first.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const wide = stage.clientWidth * ratio, high = stage.clientHeight * ratio;
    const scale = Math.floor(Math.min(wide / 640, high / 480));
    const unit = scale >= 1 ? 160 * scale : Math.floor(Math.min(wide / 4, high / 3));
    canvas.style.width = (4 * unit / ratio) + 'px';
    canvas.style.height = (3 * unit / ratio) + 'px';
  }
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', () => {
    fitCanvas();
    window.dispatchEvent(new Event('resize'));
  });
  fitCanvas();

  // ---- Full screen: the page's button and Alt+Enter ----
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch((e) => console.warn('tessel: no full screen', e));
    }
  }
  fullScreenButton.addEventListener('click', () => { toggleFullScreen(); canvas.focus(); });
  // Taken before the game sees the keys (capture on the window), so that
  // Alt+Enter switches the page rather than the game's own window.
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && event.altKey) {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!event.repeat) toggleFullScreen();
    }
  }, true);

  // ---- The game's runtime ----
  let runtimeReady;
  const runtime = new Promise((resolve) => { runtimeReady = resolve; });
  let gameRunning = false;

  window.Module = {
    canvas,
    noInitialRun: true,
    preRun: [restoreFromBrowser],
    onRuntimeInitialized: () => runtimeReady(),
    print: (line) => console.log(line),
    printErr: (line) => console.warn(line),
    locateFile: (name) => name,
    tesselStartAnswer: null,
    tesselFrame: (frame) => {
      page.frames = frame;
      if (frame === 1 && page.clickMs !== null) page.firstFrameMs = performance.now() - page.clickMs;
    },
    tesselGameEnded: (statusCode) => {
      page.ended = statusCode;
      gameRunning = false;
      storeToBrowser();
      handOverScreenshots();
      showMessage(text.ended);
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    },
  };

  function showMessage(message) {
    firstScreen.hidden = false;
    firstScreen.style.display = '';
    element('choices').hidden = true;
    element('question').textContent = '';
    progress.style.visibility = 'hidden';
    status.textContent = message;
    fullScreenButton.hidden = true;
  }

  function fail(error) {
    // The stack goes to the console, for a report of what went wrong.
    console.error('tessel:', error && error.stack || error);
    page.error = String(error && error.message || error);
    showMessage(text.failed + page.error);
  }

  // The answer to the first screen. Its click is also the gesture that lets
  // the page play sound.
  function answer(choice) {
    Module.tesselStartAnswer = choice;
    if (choice === 'leave') {
      showMessage(text.left);
      return;
    }
    page.clickMs = performance.now();
    if (choice === 'full') toggleFullScreen();
    buttons.forEach((button) => { button.disabled = true; });
    progress.style.visibility = 'visible';
    status.textContent = text.loading;
    Promise.all([runtime, archive]).then(([, bytes]) => {
      page.archiveBytes = bytes.length;
      FS.writeFile(gameFolder + '/' + archiveName, bytes, { canOwn: true });
      status.textContent = page.storage ? text.starting : text.starting + ' ' + text.noStorage;
      firstScreen.style.display = 'none';
      fullScreenButton.hidden = false;
      canvas.focus();
      gameRunning = true;
      Module.callMain([]);
      setInterval(() => { storeToBrowser(); handOverScreenshots(); }, 1000);
    }).catch(fail);
  }
  buttons[0].addEventListener('click', () => answer('play'));
  buttons[1].addEventListener('click', () => answer('full'));
  buttons[2].addEventListener('click', () => answer('leave'));
  buttons[0].focus();

  // A hidden page may never run again: the game writes its save file as at
  // an exit, and everything goes to the browser's storage.
  function storeNow() {
    if (gameRunning) Module._tessel_store_saves();
    if (window.FS) storeToBrowser();
  }
  document.addEventListener('visibilitychange', () => { if (document.hidden) storeNow(); });
  window.addEventListener('pagehide', storeNow);

  const script = document.createElement('script');
  script.src = 'tessel.js';
  script.onerror = () => fail('tessel.js');
  document.body.appendChild(script);
  archive.catch(fail);
})();
