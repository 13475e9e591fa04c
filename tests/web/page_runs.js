// Runs of the page in headless Chromium that more than one program makes: the site served
// from localhost by a server of its own, a page opened and closed around a drive, and a
// whole update timed from the click to its outcome, in front or with another tab in front.
'use strict';
const {spawn} = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const net = require('net');
const {openPage, sleep} = require('./chromium_page');

function check(condition, what) {
  if (!condition) throw new Error(what);
}

async function freePort() {
  const server = net.createServer();
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  const {port} = server.address();
  await new Promise(resolve => server.close(resolve));
  return port;
}

// The site served from localhost (a secure context) by a server of its own, which a case may
// end to see the page without it.
async function serve(siteDir) {
  const port = await freePort();
  const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1',
                                   '--directory', siteDir], {stdio: 'ignore'});
  const ended = new Promise(resolve => server.on('exit', resolve));
  const base = `http://localhost:${port}/index.html`;
  for (let tries = 0; tries < 100; ++tries) {
    try {
      await fetch(base);
      break;
    } catch (error) {
      await sleep(100);
    }
  }
  return {base, stop: async () => { server.kill(); await ended; }};
}

const shown = id => `document.getElementById('${id}')`;
const isShown = id => `!${shown(id)}.hidden`;
const ready = `${shown('controller')}.textContent !== '' && ${shown('step-connect')}
               .dataset.state === 'done'`;
const resultShown = `${shown('result')}.textContent !== ''`;

async function withPage(url, drive) {
  const page = await openPage(url, 90);
  try {
    await page.until(`document.readyState === 'complete'`, 'the page to load');
    return await drive(page);
  } finally {
    await page.close();
  }
}

// The log the page offers, against a log of halvex-flash's.
async function expectLog(page, expected, what) {
  const offered = await page.logDigest();
  check(offered !== null, `${what}: no log offered`);
  const digest = crypto.createHash('sha256').update(fs.readFileSync(expected)).digest('hex');
  check(offered === digest, `${what}: the log differs from halvex-flash's (${expected})`);
}

// Seconds from the click to the outcome; with `hidden`, another tab is in front meanwhile.
async function timedUpdate(url, image, pace, hidden, expectedLog) {
  return withPage(url, async page => {
    await page.until(ready, 'the controller');
    if (pace === 'fast') await page.click('fast');
    await page.chooseImage(image);
    const began = Date.now();
    await page.click('update');
    let front = null;
    if (hidden) {
      front = await page.send('Target.createTarget', {url: 'about:blank'});
      await page.until(`document.visibilityState === 'hidden'`, 'the tab to be hidden');
    }
    await page.until(resultShown, `the ${pace} update's outcome`);
    const seconds = (Date.now() - began) / 1000;
    if (hidden) {
      check(await page.evaluate(`document.visibilityState`) === 'hidden',
            'the tab came to the front during the update');
      await page.send('Target.closeTarget', {targetId: front.targetId});
    }
    check(await page.evaluate(`${shown('outcome')}.dataset.outcome`) === 'success',
          `the ${pace} update ${hidden ? 'hidden' : 'in front'}: ${await page.text('result')}`);
    check(await page.evaluate(`${shown('progress')}.value`) === 100,
          'the bar is not full after the success');
    await expectLog(page, expectedLog, `the ${pace} update`);
    return seconds;
  });
}

module.exports = {check, serve, shown, isShown, ready, resultShown, withPage, expectLog,
                  timedUpdate};
