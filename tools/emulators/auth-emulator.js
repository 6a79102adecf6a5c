#!/usr/bin/env node
// Runs the Firebase Authentication emulator of the firebase-tools package in this process, so
// that the process listening on the port is this one. The CLI wrapper is not used: it would
// start an emulator hub and reach out to the network for notices and update checks.
'use strict';
const path = require('path');

const root = path.join(__dirname, '..', '..');
const { AuthEmulator, SingleProjectMode } =
  require(path.join(root, 'node_modules', 'firebase-tools', 'lib', 'emulator', 'auth'));

const host = process.env.ZELTA_AUTH_HOST || '127.0.0.1';
const port = Number(process.env.ZELTA_AUTH_PORT || 9098);
const projectId = process.env.ZELTA_EMU_PROJECT || 'zelta-test';

const emulator = new AuthEmulator({ host, port, projectId, singleProjectMode: SingleProjectMode.NO_WARNING });
emulator.start().then(() => {
  console.log('auth emulator listening on ' + host + ':' + port + ' for project ' + projectId);
}, (err) => { console.error('auth emulator failed: ' + (err && err.stack || err)); process.exit(1); });

const stop = () => { emulator.stop().finally(() => process.exit(0)); setTimeout(() => process.exit(0), 2000).unref(); };
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
