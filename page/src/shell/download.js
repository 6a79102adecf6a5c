'use strict';
// The one download path: a file handed to the user through a link the page clicks.

const DOWNLOAD_RELEASE_MS = 1500;

// Offers `content` as a file. Text is written as UTF-8 behind a byte-order mark; bytes as they are.
export function downloadBlob(name, mime, content) {
  const body = typeof content === 'string' ? ['\uFEFF' + content] : [content];
  const url = URL.createObjectURL(new Blob(body, { type: mime }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  setTimeout(() => { URL.revokeObjectURL(url); a.remove(); }, DOWNLOAD_RELEASE_MS);
}
