'use strict';
// The hash router: `go`, the route of an address, and the address changing.

// The route of the screen shown; drawn by the caller.
function setRoute(route) { S.route = route; }

function go(route) {
  setRoute(route);
  const want = '#/' + route;
  if (location.hash !== want) location.hash = want;
  else render();
  window.scrollTo(0, 0);
  document.body.classList.remove('nav-open');
}

function routeFromHash(hash) {
  return String(hash || '').replace(/^#\/?/, '') || 'home';
}

window.addEventListener('hashchange', () => {
  setRoute(routeFromHash(location.hash));
  document.body.classList.remove('nav-open');
  render();
});
