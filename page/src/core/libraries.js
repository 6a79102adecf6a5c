'use strict';
// Libraries the page carries for later use (the build's library list): their bytes or text,
// read from the inert element that holds them when a feature first needs them; null when the
// page carries none by that name.

export function libraryBytes(name) {
  const el = typeof document !== 'undefined' && document.querySelector
    ? document.querySelector('script[type="application/x-zelta-library"][data-lib="' + name + '"]') : null;
  if (!el) return null;
  const bin = atob(el.textContent.trim());
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

export function libraryText(name) {
  const bytes = libraryBytes(name);
  return bytes ? new TextDecoder().decode(bytes) : null;
}
