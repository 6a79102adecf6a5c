'use strict';
// The document store's value encoding: records to typed fields and back.

import { LOCAL_ONLY_FIELDS, OWN_KIND_COLLECTIONS } from '../core/record-checks.js';

// The document store holds 64-bit integers; a whole number beyond them travels as a double, and
// NaN and the infinities, which it refuses, as null.
const INT64_LIMIT = 2 ** 63;

export function encVal(v) {
  if (v === null || v === undefined) return { nullValue: null };
  if (v === true || v === false) return { booleanValue: v };
  if (typeof v === 'number') {
    if (!Number.isFinite(v)) return { nullValue: null };
    return Number.isInteger(v) && Math.abs(v) < INT64_LIMIT ? { integerValue: String(v) } : { doubleValue: v };
  }
  if (Array.isArray(v)) {
    const values = [];
    for (let i = 0; i < v.length; i++) values.push(encVal(v[i]));
    return { arrayValue: { values } };
  }
  if (typeof v === 'object') {
    const fields = {};
    for (const k of Object.keys(v)) if (v[k] !== undefined) fields[k] = encVal(v[k]);
    return { mapValue: { fields } };
  }
  return { stringValue: String(v) };
}

// Value kinds in the order they are tested; kinds not listed (references, points, bytes) read as null.
const DEC_KINDS = [
  ['nullValue', () => null],
  ['booleanValue', (x) => !!x],
  ['integerValue', (x) => Number(x)],
  ['doubleValue', (x) => Number(x)],
  ['timestampValue', (x) => String(x)],
  ['stringValue', (x) => String(x)],
  ['arrayValue', (x) => ((x && x.values) || []).map(decVal)],
  ['mapValue', (x) => decMap(x && x.fields)],
];

function decVal(v) {
  if (!v || typeof v !== 'object') return null;
  for (const [kind, dec] of DEC_KINDS) if (kind in v) return dec(v[kind]);
  return null;
}

export function decMap(fields) {
  const out = {};
  if (!fields || typeof fields !== 'object') return out;
  for (const k of Object.keys(fields)) out[k] = decVal(fields[k]);
  return out;
}

export function encDoc(record, collection) {
  const fields = {};
  for (const k of Object.keys(record || {})) {
    const v = record[k];
    if (LOCAL_ONLY_FIELDS.includes(k) || v === null || v === undefined || typeof v === 'function') continue;
    if (k === 'deleted') { if (v === true) fields.deleted = { booleanValue: true }; continue; }
    fields[k] = encVal(v);
  }
  if (collection && !OWN_KIND_COLLECTIONS.includes(collection)) fields.kind = { stringValue: String(collection) };
  return { fields };
}

export function maskQuery(body) {
  return Object.keys((body && body.fields) || {})
    .map((k) => 'updateMask.fieldPaths=' + encodeURIComponent(k)).join('&');
}
