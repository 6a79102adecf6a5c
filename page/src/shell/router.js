'use strict';
// The hash router: `go`, the route of an address, and the address changing.

function go(route) {
  S.route = route;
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
  S.route = routeFromHash(location.hash);
  document.body.classList.remove('nav-open');
  render();
});

registerCalls({ go });
