// The browser's side of the game's platform, built into varnok.js ahead of the program. Before
// main runs it takes the store's lock (one writing tab per origin) and loads the data directory's
// copy from IndexedDB; then it answers the game's platform calls (browser_play.cpp) with the
// browser's own: the share sheet, new tabs, the screen wake lock, network reachability, quitting.
// The page's look (loading text, notices, the rotation hint, the quit page) is web/page.js's,
// reached as window.varnokPage.

Module.canvas = document.getElementById('canvas');
Module.arguments = ['play', '--data-dir', '/data'];
Module.preRun = Module.preRun || [];

(function () {
  const page = () => window.varnokPage || {};
  const say = (name, ...args) => { const f = page()[name]; if (f) f(...args); };
  const params = new URLSearchParams(location.search);

  Module.setStatus = (text) => say('status', text);
  let printed = null;  // what a driver command prints, while one runs
  Module.print = (text) => (printed ? printed.push(text) : console.log(text));
  Module.printErr = (text) => console.warn(text);

  // Web Audio starts suspended until the player touches the page: every context the game's
  // OpenAL makes is resumed at the first touch, click or key.
  const audioContexts = [];
  const BaseContext = window.AudioContext || window.webkitAudioContext;
  if (BaseContext) {
    window.AudioContext = class extends BaseContext {
      constructor(...args) {
        super(...args);
        audioContexts.push(this);
      }
    };
    const resume = () => audioContexts.forEach((c) => c.state === 'suspended' && c.resume());
    for (const type of ['touchend', 'pointerup', 'keydown']) document.addEventListener(type, resume, true);
  }

  // ---- the store: one writing tab, its files kept in IndexedDB

  // The lock is asked for with a deadline rather than "if available": a reloaded page's old
  // document may still be letting go of it for a moment.
  function takeStoreLock() {
    if (!navigator.locks || !navigator.locks.request) return Promise.resolve('none');
    return new Promise((resolve) => {
      const stop = new AbortController();
      const deadline = setTimeout(() => stop.abort(), 1000);
      navigator.locks
        .request('varnok-store', { signal: stop.signal }, () => {
          clearTimeout(deadline);
          resolve('held');
          return new Promise(() => {});  // held for as long as the page lives
        })
        .catch(() => resolve('taken'));
    });
  }

  // Whatever changes a file under /data (a commit, the write record, a backup copy, a file moved
  // aside) marks the copy as changed; the game's frame hands it over at its end (frameDone).
  let changed = false;
  function watchDataWrites() {
    const under = (p) => typeof p === 'string' && (p === '/data' || p.startsWith('/data/'));
    const wrap = (name, pathOf) => {
      const original = FS[name];
      FS[name] = function (...args) {
        if (under(pathOf(...args))) changed = true;
        return original.apply(this, args);
      };
    };
    wrap('write', (stream) => stream && stream.path);
    wrap('ftruncate', (fd) => { const s = FS.getStream(fd); return s && s.path; });
    for (const name of ['truncate', 'unlink', 'rmdir', 'mkdir', 'writeFile', 'symlink']) wrap(name, (p) => p);
    wrap('rename', (from, to) => (under(from) ? from : to));
  }

  let saving = false, saveAgain = false, savedWaiters = [];
  function saveStore() {
    changed = false;
    if (Module.varnokStoreLock === 'taken') return;  // a reading tab never writes IndexedDB
    if (saving) {
      saveAgain = true;
      return;
    }
    saving = true;
    FS.syncfs(false, (err) => {
      saving = false;
      if (err) console.error('varnok: progress could not be written to IndexedDB:', err);
      if (saveAgain) {
        saveAgain = false;
        saveStore();
        return;
      }
      const waiters = savedWaiters;
      savedWaiters = [];
      waiters.forEach((w) => w());
    });
  }

  // The renderer leaves multisampling off on a software renderer, where it costs more than half
  // the frame; through WebGL it sees only the browser's name, so the page asks the real one.
  function softwareWebGl() {
    const gl = document.createElement('canvas').getContext('webgl2');
    if (!gl) return false;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return /SwiftShader|llvmpipe|softpipe|Software/i.test(name);
  }

  Module.preRun.push(() => {
    ENV.VARNOK_ASSETS = '/assets';
    if (softwareWebGl()) ENV.VARNOK_MSAA = '0';
    FS.mkdir('/data');
    FS.mount(IDBFS, {}, '/data');
    watchDataWrites();
    addRunDependency('varnok-store');
    takeStoreLock()
      .then((lock) => {
        Module.varnokStoreLock = lock;  // dir_lock.cpp reads it
        if (lock === 'taken') say('notice', 'elsewhere');
        return new Promise((resolve) => FS.syncfs(true, (err) => resolve(err)));
      })
      .then((err) => {
        if (err) console.error('varnok: saved progress could not be read from IndexedDB:', err);
        removeRunDependency('varnok-store');
      });
    // Storage the browser may not evict when space runs short (it asks the player, or decides
    // from how the site is used).
    if (navigator.storage && navigator.storage.persist)
      navigator.storage.persist().then((granted) => { Module.varnok.persisted = granted; }, () => {});
  });

  // ---- the screen stays on while the game runs

  let wantAwake = false, wakeLock = null;
  function requestWake() {
    if (!wantAwake || wakeLock || !navigator.wakeLock || document.visibilityState !== 'visible') return;
    navigator.wakeLock.request('screen').then(
      (lock) => {
        wakeLock = lock;
        lock.addEventListener('release', () => { wakeLock = null; });
      },
      () => {});  // refused (battery saver, no secure context): the screen sleeps as it likes
  }
  // The browser drops the lock whenever the page is hidden.
  document.addEventListener('visibilitychange', () => {
    requestWake();
    if (document.visibilityState === 'hidden') saveStore();
  });

  // ---- network reachability

  function networkChanged() {
    if (Module.calledRun) Module._varnok_set_network(navigator.onLine ? 1 : 0);
  }
  window.addEventListener('online', networkChanged);
  window.addEventListener('offline', networkChanged);

  // ---- what the game asks of the page (browser_play.cpp)

  function copyText(text) {
    const shown = () => say('toast', 'Link copied: ' + text);
    if (navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(text).then(shown, () => say('toast', text));
    else say('toast', text);
  }

  Module.varnok = {
    scenes: [],  // {name, at}: each scene's start, milliseconds since navigation
    persisted: undefined,
    online: () => navigator.onLine,
    share(title, text) {
      const data = { title, text };
      if (navigator.share && (!navigator.canShare || navigator.canShare(data)))
        navigator.share(data).catch((err) => { if (err.name !== 'AbortError') copyText(text); });
      else copyText(text);
    },
    open(address) {
      window.open(address, '_blank', 'noopener');
    },
    keepAwake() {
      wantAwake = true;
      requestWake();
    },
    saveStore,
    frameDone() {
      if (changed) saveStore();
    },
    // Resolves once everything written so far is in IndexedDB.
    saved: () => new Promise((resolve) => {
      if (!saving) resolve();
      else savedWaiters.push(resolve);
    }),
    sceneStarted(name) {
      Module.varnok.scenes.push({ name, at: performance.now() });
      say('sceneStarted', name);
    },
    quit() {
      wantAwake = false;
      if (wakeLock) wakeLock.release();
      if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(() => {});
      if (screen.orientation && screen.orientation.unlock) {
        try { screen.orientation.unlock(); } catch (e) { /* not locked */ }
      }
      say('quit');
    },
    failed(why) {
      say('failed', why);
    },
  };

  // Tests (and testers) drive the running game with the driver's commands: ?driver on the address.
  // The trace goes to Module.varnok.trace from the first line.
  if (params.has('driver')) {
    Module.varnok.command = (line) => {
      printed = [];
      try {
        const refused = Module.ccall('varnok_command', 'string', ['string'], [line]);
        return refused || printed.map((l) => l + '\n').join('');
      } finally {
        printed = null;
      }
    };
    Module.varnok.trace = [];
    Module.onRuntimeInitialized = () => Module._varnok_trace_to_page(1);
  }
})();
