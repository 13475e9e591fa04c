// The page as a new user meets it, in headless Chromium with the virtual controller:
//   - an update with the tab hidden (another tab in front), in both paces, against the same
//     update in front: both must end with the success and the same log; the ratio of their
//     times is printed (a figure, not a verdict);
//   - the language switched during an update: the update ends, the log is offered, Update
//     waits for the re-plug, and leaving the page asks nothing; a failure, and the type
//     probe's refusal, reworded when the language is switched after them;
//   - the image: none chosen, one dropped, one refused when chosen and another dropped over
//     it, two dropped at once; the file shown is the file written;
//   - a whole update by keyboard alone; a fast 1 MiB update draws its bar as it goes;
//   - the controller's step through looking, connected, asking the type and ready, in both
//     languages;
//   - a browser without WebHID, and a page outside a secure context: they say so;
//   - axe-core in every state reached, in both languages: no violation;
//   - the page opened again once its server has gone (its service worker); a new version of
//     it waits while an update runs, and the page says so; a screen wake lock while it runs;
//   - screenshots at 1280 and 390 px wide, in English and in Chinese.
//   node --experimental-websocket page_trust.js SITE_DIR WORK AXE_JS SHOTS
// WORK holds image.dat (a 20 KiB sample), its paced and fast logs by halvex-flash (paced.txt,
// fast.txt), timing.dat and its logs (timing-paced.txt, timing-fast.txt), big.dat (1 MiB of
// update area) and refused.dat (a file that is no image). Prints one line per case; exits 1 when one fails.
'use strict';
const fs = require('fs');
const path = require('path');
const {openPage, sleep} = require('./chromium_page');
const {check, serve, shown, isShown, ready, resultShown, withPage, expectLog,
       timedUpdate} = require('./page_runs');

const [siteDir, work, axePath, shots] = process.argv.slice(2);
const file = name => path.join(work, name);
const axeSource = fs.readFileSync(axePath, 'utf8');

async function axe(page, state) {
  await page.evaluate(axeSource);
  const violations = await page.evaluate(`axe.run(document).then(report =>
    report.violations.map(v => v.id + ': ' + v.nodes.map(n => n.target.join(' ')).join(', ')))`);
  const language = await page.evaluate('document.documentElement.lang');
  check(violations.length === 0, `axe in ${state} (${language}): ${violations.join('; ')}`);
  return `${state} (${language})`;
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

  // A failure's words follow the language switched after it: the update's failure, and the
  // type probe's refusal in the controller's step.
  async failureWords(base) {
    const seen = [];
    for (const [scenario, where, reach, english] of [
      ['unplug-transfer', 'result', async page => {
        await page.until(ready, 'the controller');
        await page.chooseImage(file('image.dat'));
        await page.click('update');
        await page.until(resultShown, 'the outcome');
      }, 'disconnected'],
      ['wrong-type', 'controller', page => page.until(
          `${shown('step-connect')}.dataset.connection === 'unsupported'`, 'the refusal'),
       'does not support'],
    ]) {
      await withPage(`${base}?virtual=${scenario}`, async page => {
        await reach(page);
        const before = await page.text(where);
        check(!/[\u4e00-\u9fff]/.test(before) && before.includes(english),
              `${scenario}: the words on the English page: ${before}`);
        await page.click('language');
        const chinese = await page.text(where);
        check(/[\u4e00-\u9fff]/.test(chinese) && chinese !== before,
              `${scenario}: the words did not follow the switch to Chinese: ${chinese}`);
        check(await page.evaluate(`${shown(where)}.lang`) === '',
              `${scenario}: the words are marked as another language than the page's`);
        await page.click('language');
        check(await page.text(where) === before,
              `${scenario}: switched back, the words are not the English ones again`);
        seen.push(scenario);
      });
    }
    return `a failure's words follow the language switched after it: ${seen.join(', ')}`;
  },

  // A controller that does not answer its type probe: the page says it asks, then what the
  // controller did, as the controller's state; nothing has failed, since nothing was tried.
  async silentController(base) {
    return withPage(`${base}?virtual=silent`, async page => {
      await page.until(`${shown('step-connect')}.dataset.connection === 'probing'`,
                       'the page to ask the type');
      const asking = await page.text('controller');
      await page.until(`${shown('step-connect')}.dataset.connection === 'unsupported'`,
                       'the probe to give up');
      const after = await page.text('controller');
      check(asking !== '' && after !== '' && after !== asking && !after.includes('\n'),
            `the controller's state: "${asking}", then "${after}" (one sentence, no title)`);
      check(await page.evaluate(`${shown('outcome')}.hidden && ${shown('update')}.disabled`),
            'a silent controller shows a failure or enables Update');
      return `a silent controller: "${asking}", then "${after}"`;
    });
  },

  // The controller's step through the look, in both languages: looking, connected (found and
  // opened), asking its type, ready; each state with its own words, in the page's language.
  async connectionStates(base) {
    const seen = [];
    for (const language of ['en', 'zh']) {
      const page = await openPage('about:blank', 90);
      try {
        await page.send('Page.addScriptToEvaluateOnNewDocument', {source: `
          localStorage.setItem('halvex-language', '${language}');
          window.connectionStates = [];
          window.connectionWords = {};
          new MutationObserver(records => {
            for (const record of records) window.connectionStates.push(record.oldValue);
            const step = document.getElementById('step-connect');
            const words = document.getElementById('controller').textContent;
            window.connectionStates.push(step.dataset.connection);
            window.connectionWords[step.dataset.connection] ??= words;
          }).observe(document, {subtree: true, attributes: true, attributeOldValue: true,
                                attributeFilter: ['data-connection']});`});
        await page.navigate(`${base}?virtual=normal`);
        await page.until(ready, 'the controller');
        const states = (await page.evaluate('window.connectionStates'))
                           .filter((state, at, all) => state !== null && state !== all[at - 1]);
        const words = await page.evaluate('window.connectionWords');
        check(states.join(' ') === 'starting searching connected probing ready',
              `the controller's step went through ${states.join(', ')} (${language})`);
        const shownWords = ['searching', 'connected', 'probing', 'ready'].map(state => words[state]);
        check(shownWords.every(text => text) && new Set(shownWords).size === shownWords.length,
              `each state has words of its own (${language}): ${JSON.stringify(words)}`);
        check(/[\u4e00-\u9fff]/.test(words.connected) === (language === 'zh'),
              `the connected state is not in the page's language (${language}): ${words.connected}`);
        seen.push(`"${words.connected}"`);
      } finally {
        await page.close();
      }
    }
    return `the controller's step: looking, connected, asking its type, ready; connected: ` +
           seen.join(', ');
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

  // Where the page cannot work, it says why and shows no steps that cannot apply.
  async environments(base) {
    const checked = [];
    for (const [problem, script] of [
      ['noWebHid', 'delete Navigator.prototype.hid;'],
      ['insecure', `Object.defineProperty(window, 'isSecureContext', {value: false});`],
    ]) {
      const page = await openPage('about:blank', 90);
      try {
        await page.send('Page.addScriptToEvaluateOnNewDocument', {source: script});
        await page.navigate(base);
        await page.until(`document.readyState === 'complete' &&
                          (${shown('problem')}?.textContent || '') !== ''`, `the page (${problem})`);
        check(await page.evaluate(`${shown('steps')}.hidden`),
              `the steps are shown where the page cannot work (${problem})`);
        checked.push(await axe(page, problem));
      } finally {
        await page.close();
      }
    }
    return `where the page cannot work, it says so and hides the steps: ${checked.join(', ')}`;
  },

  // The fast pace with a 1 MiB image: the window stays free and draws the bar as it goes.
  async fastBigImage(base) {
    return withPage(`${base}?virtual=normal`, async page => {
      await page.until(ready, 'the controller');
      await page.click('fast');
      await page.chooseImage(file('big.dat'));
      await page.click('update');
      const drawn = new Set();
      while (!await page.evaluate(resultShown)) {
        drawn.add(await page.evaluate(`${shown('progress')}.value`));
        await sleep(50);
      }
      check(await page.evaluate(`${shown('outcome')}.dataset.outcome`) === 'success',
            `the 1 MiB update: ${await page.text('result')}`);
      const between = [...drawn].filter(value => value > 0 && value < 100);
      check(between.length >= 3, `the bar drew only ${[...drawn].join(', ')} during the update`);
      return `a fast 1 MiB update: the bar drew ${between.length} values between 0 and 100`;
    });
  },

  // A new version of the page waits while the running one updates, and the page says so.
  async newVersion() {
    const site = fs.mkdtempSync(path.join(work, 'site-'));
    fs.cpSync(siteDir, site, {recursive: true});
    // The running version was published before the new one, as on a real server. The copy
    // is dated now, and the server's Last-Modified counts whole seconds: the browser's look
    // for a new version asks whether the script was modified since, and a new version
    // written within the second of the copy would be answered "not modified" for good.
    const published = new Date(Date.now() - 3600 * 1000);
    fs.utimesSync(path.join(site, 'service_worker.js'), published, published);
    const server = await serve(site);
    try {
      return await withPage(`${server.base}?virtual=normal`, async page => {
        await page.until(ready, 'the controller');
        await page.until(`navigator.serviceWorker.controller !== null`, 'the service worker');
        await page.chooseImage(file('image.dat'));
        await page.click('update');
        fs.appendFileSync(path.join(site, 'service_worker.js'), '\n// another version\n');
        // The browser looks for a new version when asked (and at times of its own): asked
        // until it has found one, in case a look came before the file changed.
        await page.until(`(async () => {
          const registration = await navigator.serviceWorker.getRegistration();
          if (!registration.waiting && !registration.installing) {
            await registration.update().catch(() => {});
          }
          return ${isShown('new-version')};
        })()`, 'the word that a new version waits');
        await page.until(resultShown, 'the outcome');
        check(await page.evaluate(`navigator.serviceWorker.getRegistration()
                                     .then(r => r.waiting !== null && r.active !== null)`),
              'the new version took over while the page was open');
        await expectLog(page, file('paced.txt'), 'the update beside a new version');
        return 'a new version waits during an update, and the page says so';
      });
    } finally {
      await server.stop();
      fs.rmSync(site, {recursive: true, force: true});
    }
  },

  // The screen stays on during an update, and the lock goes with it.
  async wakeLock(base) {
    const page = await openPage('about:blank', 90);
    try {
      await page.send('Page.addScriptToEvaluateOnNewDocument', {source: `
        window.locks = [];
        Object.defineProperty(navigator, 'wakeLock', {value: {request: async type => {
          const lock = {type, released: false, release: async () => { lock.released = true; }};
          window.locks.push(lock);
          return lock;
        }}});`});
      await page.navigate(`${base}?virtual=normal`);
      await page.until(ready, 'the controller');
      await page.chooseImage(file('image.dat'));
      await page.click('update');
      await page.until(`${shown('progress')}.value > 5`, 'the transfer');
      check(await page.evaluate(`locks.length === 1 && locks[0].type === 'screen' &&
                                 !locks[0].released`), 'no screen wake lock during the update');
      await page.until(resultShown, 'the outcome');
      await page.until(`locks[0].released`, 'the wake lock to be released');
      return 'a screen wake lock held during the update and released after';
    } finally {
      await page.close();
    }
  },

  async offline() {
    const server = await serve(siteDir);
    let stopped = false;
    try {
      return await withPage(`${server.base}?virtual=normal`, async page => {
        await page.until(ready, 'the controller');
        await page.until(`navigator.serviceWorker.controller !== null`, 'the service worker');
        // The browser's own verdict on the manifest, its icon and the service worker.
        const {installabilityErrors} = await page.send('Page.getInstallabilityErrors');
        check(installabilityErrors.length === 0,
              `the browser would not install the page: ${JSON.stringify(installabilityErrors)}`);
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
        return 'installable, and offline: the page opened again without its server, and updated';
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
  const server = await serve(siteDir);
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
