'use strict';
// Generic document reads and writes.

import { decMap, encDoc, maskQuery } from './encoding.js';
import { isEmu } from './endpoints.js';
import { fsFetch } from './session.js';

export function serviceMessage(ans) {
  const m = ans && ans.body && ans.body.error && ans.body.error.message;
  return typeof m === 'string' && m !== '' ? m : '';
}

export function fsError(ans) {
  if (ans.status === 403) return 'ليس لديك صلاحية لهذه العملية على السيرفر';
  return serviceMessage(ans) || 'HTTP ' + ans.status;
}

export function decodeDoc(doc) {
  const out = decMap(doc && doc.fields);
  out.__updateTime = doc && doc.updateTime;
  return out;
}

export async function getDoc(path) {
  const ans = await fsFetch(path);
  if (ans.status === 404) return null;
  if (!ans.ok) throw new Error(serviceMessage(ans) || 'HTTP ' + ans.status);
  return decodeDoc(ans.body);
}

export async function putDoc(path, data, options = {}) {
  const body = encDoc(data, options.kind);
  let query;
  if (options.createOnly) query = 'currentDocument.exists=false';
  else {
    query = maskQuery(body);
    if (options.updateTime && !isEmu()) {
      query = 'currentDocument.updateTime=' + encodeURIComponent(options.updateTime) + '&' + query;
    }
  }
  const ans = await fsFetch(path, { method: 'PATCH', query, body });
  if (!ans.ok && ans.status === 400 && query !== '') return fsFetch(path, { method: 'PATCH', query: '', body });
  return ans;
}

// A read document without the service's update time, ready to be written back or kept.
export function plainDoc(doc) {
  const out = { ...doc };
  delete out.__updateTime;
  return out;
}
