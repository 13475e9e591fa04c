// The page as a new user meets it, in headless Chromium with the virtual controller:
//   - an update with the tab hidden (another tab in front), in both paces, against the same
//     update in front: both must end with the success and the same log; the ratio of their
//     times is printed (a figure, not a verdict);
//   - the language switched during an update: the update ends, the log is offered, Update
//     waits for the re-plug, and leaving the page asks nothing;
//   - the image: none chosen, one dropped, one refused when chosen and another dropped over
//     it, two dropped at once; the file shown is the file written;
//   - a whole update by keyboard alone;
//   - axe-core in every state reached, in both languages: no violation;
//   - the page opened again once its server has gone (its service worker);
//   - screenshots at 1280 and 390 px wide, in English and in Chinese.
//   node --experimental-websocket page_trust.js SITE_DIR WORK AXE_JS SHOTS
// WORK holds image.dat (a 20 KiB sample), its paced and fast logs by halvex-flash (paced.txt,
// fast.txt), timing.dat and its logs (timing-paced.txt, timing-fast.txt), and refused.dat (a
// file that is no image). Prints one line per case; exits 1 when one fails.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const net = require('net');
const path = require('path');
const {openPage, sleep} = require('./chromium_page');

const [siteDir, work, axePath, shots] = process.argv.slice(2);
const file = name => path.join(work, name);
const axeSource = fs.readFileSync(axePath, 'utf8');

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
async function serve() {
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
  const saved = file('saved.txt');
  fs.rmSync(saved, {force: true});
  check(await page.saveLog(saved), `${what}: no log offered`);
  check(fs.readFileSync(saved).equals(fs.readFileSync(expected)),
        `${what}: the log differs from halvex-flash's (${expected})`);
}

async function axe(page, state) {
  await page.evaluate(axeSource);
  const violations = await page.evaluate(`axe.run(document).then(report =>
    report.violations.map(v => v.id + ': ' + v.nodes.map(n => n.target.join(' ')).join(', ')))`);
  const language = await page.evaluate('document.documentElement.lang');
  check(violations.length === 0, `axe in ${state} (${language}): ${violations.join('; ')}`);
  return `${state} (${language})`;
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

const cases = {
  async hiddenTab(base) {
    const lines = [];
    for (const pace of ['paced', 'fast']) {
      const url = `${base}?virtual=normal`;
      const log = file(`timing-${pace}.txt`);
      const front = await timedUpdate(url, file('timing.dat'), pace, false, log);
      const hidden = await timedUpdate(url, file('timing.dat'), pace, true, log);
      lines.push(`${pace} ${hidden.toFixed(1)} s hidden, ${front.toFixed(1)} s in front ` +
                 `(${(hidden / front).toFixed(2)}x)`);
    }
    return `an update with the tab hidden: ${lines.join('; ')}`;
  },

  async languageDuringUpdate(base) {
    return withPage(`${base}?virtual=normal`, async page => {
      await page.until(ready, 'the controller');
      check(await page.evaluate('document.documentElement.lang') === 'en', 'not in English');
      await page.chooseImage(file('image.dat'));
      // A real click, as a person gives it: only then may the page ask before it is left.
      await page.mouseClick('update');
      await page.until(`${shown('progress')}.value > 5`, 'the transfer');
      await page.mouseClick('language');
      check(await page.evaluate('document.documentElement.lang') === 'zh-CN',
            'the language did not switch during the update');
      check(/[\u4e00-\u9fff]/.test(await page.text('step1')), 'the steps are not reworded');
      await page.until(`/[\\u4e00-\\u9fff]/.test(${shown('phase')}.textContent)`,
                       'the phase in Chinese');
      check(await page.evaluate(`${shown('image')}.disabled && ${shown('fast')}.disabled`),
            'the file input or the pace can be changed during the update');
      await page.until(resultShown, 'the outcome');
      await expectLog(page, file('paced.txt'), 'after the language switch');
      check(await page.evaluate(`${shown('update')}.disabled`),
            'Update is enabled before the controller was plugged in again');
      check(await page.evaluate(isShown('plug-again')), 'no way to plug the controller in again');
      await page.mouseClick('plug-again');
      await page.until(`!${shown('update')}.disabled`, 'Update after plugging in again');
      let asked = false;
      page.on('Page.javascriptDialogOpening', () => {
        asked = true;
        page.send('Page.handleJavaScriptDialog', {accept: true}).catch(() => {});
      });
      await page.send('Page.navigate', {url: 'about:blank'});
      check(!asked, 'leaving the page after the update asked "leave site?"');
      return 'the language switched during an update: it ended, the log offered, Update ' +
             'after the re-plug, no leave prompt';
    });
  },

  async images(base) {
    return withPage(`${base}?virtual=normal`, async page => {
      await page.until(ready, 'the controller');
      // None chosen: Update waits for one.
      check(await page.evaluate(`${shown('update')}.disabled`), 'Update enabled with no file');
      check(await page.evaluate(`${shown('step-image')}.dataset.image`) === 'none',
            'an image is shown before any was chosen');
      // Chosen and refused at once, then another dropped over it: the dropped one is shown
      // and written.
      await page.chooseImage(file('refused.dat'));
      check(await page.evaluate(`${shown('image-verdict')}.classList.contains('failed')`),
            'a file that is no image is not refused when chosen');
      check(await page.evaluate(`${shown('update')}.disabled`), 'Update enabled for a refused file');
      await page.drop([{name: 'dropped.dat', path: file('image.dat')}]);
      await page.until(`${shown('step-image')}.dataset.image === 'judged'`, 'the dropped file');
      const facts = await page.text('image-facts');
      check(facts.includes('dropped.dat') && facts.includes(String(fs.statSync(file('image.dat')).size)),
            `the dropped file is not shown: ${facts}`);
      check(await page.evaluate(`${shown('image')}.files[0].name`) === 'dropped.dat',
            'the file input still shows the file chosen before the drop');
      // Two dropped at once: refused with a word, the choice unchanged.
      await page.drop([{name: 'one.dat', path: file('refused.dat')},
                       {name: 'two.dat', path: file('refused.dat')}]);
      check(await page.evaluate(isShown('image-notice')), 'two dropped files are taken silently');
      check((await page.text('image-facts')).includes('dropped.dat'),
            'two dropped files changed the choice');
      await page.click('update');
      await page.until(resultShown, 'the outcome');
      await expectLog(page, file('paced.txt'), 'the dropped file');
      return 'images: none, refused then dropped over, two dropped: the file shown is written';
    });
  },

  async keyboard(base) {
    return withPage(`${base}?virtual=normal`, async page => {
      await page.until(ready, 'the controller');
      await page.send('Page.setInterceptFileChooserDialog', {enabled: true});
      const chooser = new Promise(resolve => page.on('Page.fileChooserOpened', resolve));
      const focusOn = async id => {
        for (let presses = 0; presses < 30; ++presses) {
          if (await page.evaluate(`document.activeElement?.id`) === id) return;
          await page.pressTab();
        }
        throw new Error(`Tab never reaches #${id}`);
      };
      await focusOn('image');
      await page.pressSpace();
      const {backendNodeId} = await chooser;
      await page.send('DOM.setFileInputFiles', {backendNodeId, files: [file('image.dat')]});
      await page.until(`${shown('step-image')}.dataset.image === 'judged'`, 'the chosen file');
      await focusOn('fast');
      await page.pressSpace();
      await focusOn('update');
      await page.pressSpace();
      await page.until(resultShown, 'the outcome');
      await expectLog(page, file('fast.txt'), 'the update by keyboard');
      return 'an update by keyboard alone';
    });
  },

  async accessibility(base) {
    const checked = [];
    await withPage(`${base}?virtual=normal`, async page => {
      await page.until(ready, 'the controller');
      checked.push(await axe(page, 'ready, no file'));
      await page.chooseImage(file('refused.dat'));
      checked.push(await axe(page, 'a refused file'));
      await page.chooseImage(file('image.dat'));
      await page.click('update');
      await page.until(`${shown('progress')}.value > 5`, 'the transfer');
      checked.push(await axe(page, 'updating'));
      const announced = await page.text('phase-announce');
      await page.until(resultShown, 'the outcome');
      checked.push(await axe(page, 'done'));
      check(announced !== '', 'the phase is not announced');
      check(await page.evaluate(`${shown('progress')}.labels.length > 0 &&
                                 ${shown('progress')}.labels[0].textContent !== ''`),
            'the progress bar has no name');
      check(await page.evaluate(`${shown('language')}.lang`) === 'zh-CN',
            'the language button does not name its language');
      await page.click('language');
      checked.push(await axe(page, 'done'));
    });
    for (const scenario of ['unplug-transfer', 'wrong-type', 'bogus']) {
      await withPage(`${base}?virtual=${scenario}`, async page => {
        await page.click('language');
        if (scenario === 'bogus') {
          await page.until(isShown('scenarios'), 'the list of scenarios');
        } else if (scenario === 'wrong-type') {
          await page.until(`${shown('controller')}.textContent.length > 20`, 'the refusal');
          check(await page.evaluate(`${shown('outcome')}.hidden`),
                'a controller of the wrong type shows a failure before anything was tried');
        } else {
          await page.until(ready, 'the controller');
          await page.chooseImage(file('image.dat'));
          await page.click('update');
          await page.until(resultShown, 'the outcome');
        }
        checked.push(await axe(page, scenario));
      });
    }
    return `axe-core: 0 violations in ${checked.length} states: ${checked.join(', ')}`;
  },

  async offline() {
    const server = await serve();
    let stopped = false;
    try {
      return await withPage(`${server.base}?virtual=normal`, async page => {
        await page.until(ready, 'the controller');
        await page.until(`navigator.serviceWorker.controller !== null`, 'the service worker');
        await server.stop();
        stopped = true;
        await page.send('Page.reload');
        await sleep(500);
        await page.until(`document.readyState === 'complete'`, 'the page offline');
        await page.until(ready, 'the controller offline');
        await page.chooseImage(file('image.dat'));
        await page.click('update');
        await page.until(resultShown, 'the outcome offline');
        await expectLog(page, file('paced.txt'), 'offline');
        return 'offline: the page opened again without its server, and updated';
      });
    } finally {
      if (!stopped) await server.stop();
    }
  },

  async screenshots(base) {
    for (const language of ['en', 'zh']) {
      await withPage(`${base}?virtual=normal`, async page => {
        await page.until(ready, 'the controller');
        if (language === 'zh') await page.click('language');
        await page.click('fast');
        await page.chooseImage(file('image.dat'));
        await page.click('update');
        await page.until(resultShown, 'the outcome');
        for (const width of [1280, 390]) {
          await page.screenshotAt(width, path.join(shots, `web-page-${width}-${language}.png`));
        }
      });
    }
    return `screenshots at 1280 and 390 px in ${shots}`;
  },
};

(async () => {
  const server = await serve();
  let failed = 0;
  try {
    for (const [name, run] of Object.entries(cases)) {
      try {
        console.log(`page: ${await run(server.base)}`);
      } catch (error) {
        console.log(`page: ${name} FAILED: ${error.message}`);
        failed += 1;
      }
    }
  } finally {
    await server.stop();
  }
  process.exit(failed === 0 ? 0 : 1);
})();
