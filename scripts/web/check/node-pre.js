// Node has no navigator and no window; SDL's game controller code asks the
// first for the pads and listens on the second for pads coming and going.
if (typeof navigator === 'undefined') {
  globalThis.navigator = { getGamepads: function () { return []; } };
}
if (typeof window === 'undefined') {
  globalThis.window = { addEventListener: function () {}, removeEventListener: function () {} };
}
