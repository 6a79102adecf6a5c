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

function libraryText(name) {
  const bytes = libraryBytes(name);
  return bytes ? new TextDecoder().decode(bytes) : null;
}

// Runs a carried library's script as a script element of the page, once it is needed: the
// page's policy lists the hash of every carried script, so it runs where no other inserted text
// could. Returns false when the page carries none by that name.
export function runLibraryScript(name) {
  const text = libraryText(name);
  if (text === null) return false;
  const el = document.createElement('script');
  el.textContent = text;
  document.head.appendChild(el);
  el.remove();
  return true;
}
