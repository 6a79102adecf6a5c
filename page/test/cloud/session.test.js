'use strict';
// The sign-in session against the authentication emulator: sign-up and sign-in, the Arabic
// message of every error code, remembered and forgotten sessions across a restart, the token
// renewed before it runs out, and the one retry of a document request refused with 401.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const {
  serve, openCloudPage, tempProfile, freshEmail, signUpIn, authAdmin, PASSWORD, EMU,
} = require('./cloud-page');

let server;
let app;
before(async () => {
  server = await serve();
  app = await openCloudPage(server);
});
after(async () => { await app.close(); await server.close(); });

const AUTH_ROUTE = '**/identitytoolkit.googleapis.com/v1/accounts:*';
const CORS = { 'access-control-allow-origin': '*' };

// Runs fn(page) with the authentication requests answered by `answer` instead of the emulator.
async function withAuthAnswer(page, answer, fn) {
  const handler = (route) => (answer === 'abort' ? route.abort('connectionrefused') : route.fulfill({ headers: CORS, ...answer }));
  await page.route(AUTH_ROUTE, handler);
  try { return await fn(); } finally { await page.unroute(AUTH_ROUTE, handler); }
}

async function raised(page, fnText, args) {
  return page.evaluate(async ([src, a]) => {
    try { await (0, eval)(src)(...a); return null; } catch (e) { return e.message; }
  }, [fnText, args]);
}

describe('sign-up and sign-in', () => {
  test('a new account signs up, then signs in, and each answer becomes the session', async () => {
    const { page } = app;
    const email = freshEmail('first');
    const up = await signUpIn(page, email);
    assert.equal(up.email, email.toLowerCase(), 'the service returns the address in lower case');
    assert.match(up.uid, /^\w{20,}$/);
    assert.ok(up.idToken && up.refreshToken);
    assert.ok(Math.abs(up.expiresAt - (Date.now() + 3600 * 1000)) < 60000, 'an hour of lifetime');

    const state = await page.evaluate(async ([e, p]) => {
      S.session = null; S.user = null;
      const s = await signIn(e, p, false);
      return { s, user: S.user, same: S.session === s };
    }, [email, PASSWORD]);
    assert.equal(state.s.uid, up.uid);
    assert.deepEqual(state.user, { uid: up.uid, email: email.toLowerCase() });
    assert.ok(state.same);
  });

  test('every error code of the service reaches the person as its Arabic message', async () => {
    const { page } = app;
    const known = freshEmail('known');
    await signUpIn(page, known);
    const disabled = freshEmail('disabled');
    const dis = await signUpIn(page, disabled);
    assert.equal((await authAdmin('/accounts:update', { localId: dis.uid, disableUser: true })).status, 200);

    // Answers of the emulator itself.
    const real = [
      ['signIn', [freshEmail('nobody'), PASSWORD], 'البريد الإلكتروني غير مسجل.'],
      ['signIn', [known, 'wrong-password'], 'كلمة المرور غير صحيحة.'],
      ['signIn', ['not-an-address', PASSWORD], 'صيغة البريد الإلكتروني غير صحيحة.'],
      ['signUp', [known, PASSWORD], 'هذا البريد مسجل بالفعل. سجّل الدخول بدلاً من إنشاء حساب.'],
      ['signUp', [freshEmail('weak'), '123'], 'كلمة المرور قصيرة، 6 أحرف على الأقل.'],
      ['signIn', [known, ''], 'أدخل كلمة المرور.'],
      ['signIn', [disabled, PASSWORD], 'هذا الحساب موقوف.'],
    ];
    for (const [fn, args, message] of real) {
      assert.equal(await raised(page, fn, [...args, false]), message, fn + ' ' + args.join(' '));
    }

    // Codes the emulator does not give, and answers that carry no code at all.
    const json = (message) => ({ status: 400, contentType: 'application/json', body: JSON.stringify({ error: { code: 400, message } }) });
    const faked = [
      [json('INVALID_LOGIN_CREDENTIALS'), 'البريد الإلكتروني أو كلمة المرور غير صحيحة.'],
      [json('TOO_MANY_ATTEMPTS_TRY_LATER : Too many unsuccessful login attempts.'), 'محاولات كثيرة. جرّب بعد قليل.'],
      [json('OPERATION_NOT_ALLOWED'), 'تعذر إتمام العملية (OPERATION_NOT_ALLOWED)'],
      [{ status: 502, contentType: 'text/html', body: '<html>Bad gateway</html>' }, 'لا يوجد اتصال بالإنترنت.'],
      [{ status: 500, body: '' }, 'لا يوجد اتصال بالإنترنت.'],
    ];
    for (const [answer, message] of faked) {
      const got = await withAuthAnswer(page, answer, () => raised(page, 'signIn', [known, PASSWORD, false]));
      assert.equal(got, message, answer.body);
    }

    // A success without a lifetime: the token lasts an hour.
    const noLifetime = await withAuthAnswer(page, {
      status: 200, contentType: 'application/json',
      body: JSON.stringify({ localId: 'uid-1', email: 'x@y.example', idToken: 'id-1', refreshToken: 'r-1' }),
    }, () => page.evaluate(async () => { const s = await signIn('x@y.example', 'pw', false); return s.expiresAt - Date.now(); }));
    assert.ok(Math.abs(noLifetime - 3600 * 1000) < 5000, String(noLifetime));

    // A service that cannot be reached: the engine's own message, not a table entry.
    const unreachable = await withAuthAnswer(page, 'abort', () => raised(page, 'signIn', [known, PASSWORD, false]));
    assert.ok(unreachable && !/[\u0600-\u06FF]/.test(unreachable), 'engine message: ' + unreachable);
  });
});

// Runs fn(page) on the device whose browser profile is that folder, closing it afterwards.
async function onDevice(userDataDir, fn) {
  const dev = await openCloudPage(server, { userDataDir });
  try { return await fn(dev.page); } finally { await dev.close(); }
}

describe('remembered and forgotten sessions', () => {
  test('a remembered session survives a restart; a forgotten one never reaches storage', async () => {
    const userDataDir = tempProfile('zelta-cloud');
    const email = freshEmail('remember');
    let s;
    await onDevice(userDataDir, async (page) => {
      s = await signUpIn(page, email, true);
      // Kept in the device store, committed by the time the sign-in answers; nothing in local storage.
      const stored = await page.evaluate(async () => ({ kept: await keepRead(SESSION_KEY), local: localStorage.getItem(SESSION_KEY) }));
      assert.equal(stored.kept.refreshToken, s.refreshToken);
      assert.equal(stored.local, null);
    });
    await onDevice(userDataDir, async (page) => {
      // Start-up restores the remembered session (and stores it again): wait until it has.
      await page.waitForFunction(() => !!S.session && S.accountState !== 'loading' && S.accountState !== 'signedout', null, { timeout: 20000 });
      const restored = await page.evaluate(async () => loadSession());
      assert.equal(restored.uid, s.uid);
      assert.equal(restored.email, email.toLowerCase());
      // Signing in without remembering removes the stored copy, also after a token renewal.
      const got = await page.evaluate(async ([e, p]) => {
        const stored = async () => [(await keepRead(SESSION_KEY)) ?? null, localStorage.getItem(SESSION_KEY)];
        await signIn(e, p, false);
        const removed = await stored();
        S.session.expiresAt = Date.now() + 60000;
        await token();
        return { removed, afterRefresh: await stored(), loaded: await loadSession() };
      }, [email, PASSWORD]);
      assert.deepEqual(got, { removed: [null, null], afterRefresh: [null, null], loaded: null });
    });
    await onDevice(userDataDir, async (page) => {
      assert.equal(await page.evaluate(async () => loadSession()), null);
    });
  });

  test('stored values that are no usable session count as none, kept by this build or an older one', async () => {
    const results = await app.page.evaluate(async () => {
      const out = [];
      for (const value of [{ uid: 'u', idToken: 't' }, null, 7, 'text']) {
        await keepWrite(SESSION_KEY, value);
        out.push(await loadSession());
      }
      await keepWrite(SESSION_KEY, undefined);
      // An older build's text in local storage, read when the device store holds none.
      for (const text of ['{not json', JSON.stringify({ uid: 'u', idToken: 't' }), 'null', '7']) {
        localStorage.setItem(SESSION_KEY, text);
        out.push(await loadSession());
      }
      await keepWrite(SESSION_KEY, undefined);
      return out;
    });
    assert.deepEqual(results, Array(8).fill(null));
  });

  test("an older build's session in local storage is moved into the device store once", async () => {
    const got = await app.page.evaluate(async () => {
      const old = { uid: 'u-old', email: 'old@x.example', idToken: 'i', refreshToken: 'r-old', expiresAt: 1 };
      localStorage.setItem(SESSION_KEY, JSON.stringify(old));
      const loaded = await loadSession();
      const after = { kept: await keepRead(SESSION_KEY), local: localStorage.getItem(SESSION_KEY) };
      await keepWrite(SESSION_KEY, undefined);
      return { loaded: loaded && loaded.refreshToken, kept: after.kept && after.kept.refreshToken, local: after.local };
    });
    assert.deepEqual(got, { loaded: 'r-old', kept: 'r-old', local: null });
  });

  test('a refresh the service refuses ends the session, the user and the company', async () => {
    const { page } = app;
    await signUpIn(page, freshEmail('expired'), true);
    const got = await page.evaluate(async () => {
      S.company = { id: 'co_x', name: 'x' };
      S.member = { role: 'owner' };
      S.session.refreshToken = 'not-a-refresh-token';
      let message = null;
      try { await refreshToken(); } catch (e) { message = e.message; }
      return { message, session: S.session, user: S.user, company: S.company, member: S.member, stored: (await keepRead(SESSION_KEY)) ?? null };
    });
    assert.deepEqual(got, { message: 'SESSION_EXPIRED', session: null, user: null, company: null, member: null, stored: null });
    assert.equal(await raised(page, 'token', []), 'NO_SESSION');
    assert.equal(await raised(page, 'refreshToken', []), 'NO_SESSION');
  });
});

describe('a token service that is down', () => {
  // Only a refusal ends the session: an outage (or throttling) keeps it for the next try.
  for (const status of [500, 503, 429]) {
    test(`an answer ${status} keeps the session`, async () => {
      const { page } = app;
      await signUpIn(page, freshEmail('outage' + status), true);
      const got = await page.evaluate(async (status) => {
        const real = window.fetch;
        window.fetch = (url, opts) => (String(url).includes('token') ? Promise.resolve(new Response('{}', { status })) : real(url, opts));
        let message = null;
        try { await refreshToken(); } catch (e) { message = e.message; } finally { window.fetch = real; }
        return { message, kept: !!S.session, stored: !!(await loadSession()) };
      }, status);
      assert.deepEqual(got, { message: 'TOKEN_SERVICE_' + status, kept: true, stored: true });
    });
  }
});

describe('token renewal and the retry after 401', () => {
  // Records the cloud requests that the page sends while fn runs, as "service method".
  async function requestsDuring(page, fn) {
    const seen = [];
    const onRequest = (req) => {
      const u = req.url();
      if (u.includes('/securetoken.googleapis.com/')) seen.push('token ' + req.method());
      else if (u.includes(':' + EMU.firestorePort + '/')) seen.push('doc ' + req.method());
    };
    page.on('request', onRequest);
    try { return { result: await fn(), seen }; } finally { page.off('request', onRequest); }
  }

  test('a token expiring within five minutes is renewed before the request; one with six left is not', async () => {
    const { page } = app;
    const s = await signUpIn(page, freshEmail('renew'), false);
    for (const [minutes, expected] of [[4, ['token POST', 'doc GET']], [6, ['doc GET']]]) {
      const { result, seen } = await requestsDuring(page, () => page.evaluate(async (m) => {
        const before = S.session.idToken;
        S.session.expiresAt = Date.now() + m * 60000;
        const ans = await fsFetch(userPath());
        return { status: ans.status, renewed: S.session.idToken !== before || S.session.expiresAt > Date.now() + 50 * 60000 };
      }, minutes));
      assert.deepEqual(seen, expected, minutes + ' minutes left');
      assert.equal(result.status, 404, 'the pointer of a new account is absent');
      assert.equal(result.renewed, minutes === 4);
    }
    assert.equal(await page.evaluate(() => S.session.uid), s.uid);
  });

  test('a request answered 401 is renewed and sent exactly once more, whose answer is returned', async () => {
    const { page } = app;
    await signUpIn(page, freshEmail('retry'), false);
    const route = '**/v1/projects/' + EMU.projectId + '/databases/**';
    for (const [refusals, status] of [[1, 404], [2, 401]]) {
      let left = refusals;
      const handler = (r) => {
        if (r.request().method() === 'OPTIONS' || left <= 0) return r.continue();
        left--;
        return r.fulfill({ status: 401, headers: CORS, contentType: 'application/json', body: '{"error":{"code":401,"message":"UNAUTHENTICATED"}}' });
      };
      await page.route(route, handler);
      const { result, seen } = await requestsDuring(page, () => page.evaluate(async () => {
        const before = S.session.idToken;
        const ans = await fsFetch(userPath());
        return { status: ans.status, tokenChanged: S.session.idToken !== before };
      }));
      await page.unroute(route, handler);
      assert.deepEqual(seen, ['doc GET', 'token POST', 'doc GET'], refusals + ' refusals');
      assert.equal(result.status, status);
    }
  });
});
