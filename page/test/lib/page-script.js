// A suite's own script in the built page: put after the page's units (so it runs before the
// content-loaded event, before boot), its hash added to the page's script policy so that the
// page lets it run as it lets run its own.
'use strict';
const crypto = require('crypto');

function withPageScript(html, script) {
  const hash = "'sha256-" + crypto.createHash('sha256').update(script, 'utf8').digest('base64') + "'";
  const policed = html.replace(/(<meta http-equiv="Content-Security-Policy" content="script-src )/, (m) => m + hash + ' ');
  if (policed === html) throw new Error('the page carries no script policy');
  const i = policed.lastIndexOf('</body>');
  return policed.slice(0, i) + '<script>' + script + '</script>\n' + policed.slice(i);
}

module.exports = { withPageScript };
