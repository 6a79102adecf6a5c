'use strict';
// Cloud configuration: the service addresses (or the local emulators') and document paths.

import { COLLECTIONS, S } from '../core/state.js';

// Settings of the build (config.json, emitted before the units); empty where absent, so that the
// unit still loads on its own.
export const CLOUD_CONFIG = (typeof ZELTA_CONFIG === 'object' && ZELTA_CONFIG) || {};
const FB = Object.freeze({ ...(CLOUD_CONFIG.firebase || {}) });
const FB_EMULATOR = Object.freeze({ ...(CLOUD_CONFIG.emulator || {}) });
const EMU = { on: false };

export function useEmulator(on = true) { EMU.on = !!on; }

export function apiKey() { return EMU.on ? FB_EMULATOR.apiKey : FB.apiKey; }

function emulatorOrigin(port) { return 'http://' + FB_EMULATOR.host + ':' + port; }

export function authBase() {
  return (EMU.on ? emulatorOrigin(FB_EMULATOR.authPort) + '/' : 'https://') + FB.authHost + '/v1/accounts:';
}

export function tokenBase() {
  return (EMU.on ? emulatorOrigin(FB_EMULATOR.authPort) + '/' : 'https://') + FB.tokenHost + '/v1/token';
}

export function fsBase() {
  const origin = EMU.on ? emulatorOrigin(FB_EMULATOR.firestorePort) : 'https://' + FB.firestoreHost;
  const project = EMU.on ? FB_EMULATOR.projectId : FB.projectId;
  return origin + '/v1/projects/' + project + '/databases/(default)/documents';
}

// True when the document store is reached on the loopback interface (an emulator).
export function isEmu() {
  let host;
  try { host = new URL(fsBase()).hostname; } catch (e) { return false; }
  return host === 'localhost' || host === '[::1]' || /^127\.\d+\.\d+\.\d+$/.test(host);
}

export function companyId() { return (S.company && S.company.id) || ''; }
function ZELTA_ROOT() { return 'companies/' + companyId() + '/data'; }
function docId(collection, id) { return collection + '_' + id; }
export function docPath(collection, id) { return ZELTA_ROOT() + '/' + docId(collection, id); }
export function settingsPath() { return ZELTA_ROOT() + '/settings_main'; }
export function userPath() { return S.session && S.session.uid ? 'users/' + S.session.uid : ''; }
export function invitePath(email) { return 'invites/' + String(email).toLowerCase(); }
export function memberPath(uid, company) { return 'companies/' + (company || companyId()) + '/members/' + uid; }

// A listed document's name → { docId, coll, id } for a record of a dataset collection, else null.
export function splitDocName(name) {
  const text = String(name || '');
  const id = text.slice(text.lastIndexOf('/') + 1);
  const cut = id.indexOf('_');
  if (cut <= 0) return null;
  const coll = id.slice(0, cut);
  if (!COLLECTIONS.includes(coll)) return null;
  return { docId: id, coll, id: id.slice(cut + 1) };
}
