'use strict';
// The hash router: `go`, the route of an address, and the address changing.

import { registerCalls } from '../core/actions.js';
import { S } from '../core/state.js';
import { render } from './render.js';

// The route of the screen shown; drawn by the caller.
export function setRoute(route) { S.route = route; }

export function go(route) {
  setRoute(route);
  const want = '#/' + route;
  if (location.hash !== want) location.hash = want;
  else render();
  window.scrollTo(0, 0);
  document.body.classList.remove('nav-open');
}

export function routeFromHash(hash) {
  return String(hash || '').replace(/^#\/?/, '') || 'home';
}

window.addEventListener('hashchange', () => {
  setRoute(routeFromHash(location.hash));
  document.body.classList.remove('nav-open');
  render();
});

registerCalls({ go });
