// The page around the game: the loading text, notices, the quit page, full screen and the
// landscape lock at the first touch, and the service worker that lets the game start offline.
// The game's own platform calls are answered in varnok.js (src/host/web/browser_pre.js), which
// calls the functions below.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  let toastTimer = 0;

  window.varnokPage = {
    status(text) {
      if (text) $('status').textContent = text.replace(/\.\.\./g, '…');
    },
    sceneStarted() {
      $('loading').classList.add('hidden');
    },
    notice(kind) {
      if (kind !== 'elsewhere') return;
      const n = $('notice');
      n.textContent =
        'Varnok is open in another tab or window. This one plays without saving: close the other and reload to keep your progress.';
      n.classList.remove('hidden');
    },
    toast(text) {
      const t = $('toast');
      t.textContent = text;
      t.classList.remove('hidden');
      clearTimeout(toastTimer);
      toastTimer = setTimeout(() => t.classList.add('hidden'), 4000);
    },
    quit() {
      $('canvas').classList.add('hidden');
      $('quit').classList.remove('hidden');
    },
    failed(why) {
      $('loading').classList.add('hidden');
      $('why').textContent = why;
      $('failed').classList.remove('hidden');
    },
  };

  $('again').addEventListener('click', () => location.reload());

  // A phone plays full screen and sideways. Both need a touch to be allowed, and the lock only
  // holds in full screen; a browser that refuses either leaves the page as it is.
  let askedFullscreen = false;
  document.addEventListener(
    'touchend',
    () => {
      if (askedFullscreen || document.fullscreenElement) return;
      askedFullscreen = true;
      const root = document.documentElement;
      if (!root.requestFullscreen) return;
      root
        .requestFullscreen({ navigationUI: 'hide' })
        .then(() => (screen.orientation && screen.orientation.lock ? screen.orientation.lock('landscape') : null))
        .catch(() => {});
    },
    true);

  if ('serviceWorker' in navigator && window.isSecureContext)
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch((err) => console.warn('varnok: no offline copy:', err));
    });
})();
