// The page in Chromium against controllers behind /dev/uhid, through the browser's WebHID
// and the kernel's hidraw (the managed policy grants the page the device; a headless browser
// cannot click the device chooser). The page's worker finds the device and runs the updates:
//   1. once the page has looked and found none, a controller is plugged in: the page has it
//      ready (the connect event, in the worker); a whole update in the fast pace through the
//      file input, with another tab in front from the click to the outcome; its log is saved
//      to WORK/page-1.txt and its flash to WORK/flash-1.bin;
//   2. it is unplugged, and one that unplugs itself at chunk 200 of the transfer is plugged
//      in: the button comes again (the connect event); the update ends with a sentence;
//   3. a third is plugged in: the button comes again.
//   node --experimental-websocket webhid_page.js URL IMAGE UNPLUG_IMAGE UHID_CONTROLLER WORK
//     SECONDS
// (UNPLUG_IMAGE for the second update, longer than the 200 chunks before the unplug).
// Prints each step as it begins, and writes WORK/page.json, {"result": TEXT, "unplugged":
// TEXT, "seconds": the first update's}; a step that does not come within SECONDS fails the run.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const path = require('path');
const {runOnPage} = require('../web/chromium_page');

const [url, imagePath, unplugImagePath, controllerPath, work, seconds] = process.argv.slice(2);
const started = Date.now();
const step = what => console.log(`${((Date.now() - started) / 1000).toFixed(1)} s: ${what}`);

function plug(scenario, flashFile) {
  const controller = spawn(controllerPath, ['--scenario', scenario, '--flash-out', flashFile],
                           {stdio: 'ignore'});
  controller.ended = new Promise(resolve => controller.on('exit', resolve));
  return controller;
}

async function unplug(controller) {
  controller.kill('SIGTERM');
  const code = await controller.ended;
  if (code !== 0) throw new Error(`the uhid controller ended with ${code}`);
}

// Null-safe: the first waits may begin before the page has loaded.
const buttonEnabled = `document.getElementById('update')?.disabled === false`;
const buttonDisabled = `document.getElementById('update')?.disabled === true`;
const resultShown = `(document.getElementById('result')?.textContent || '') !== ''`;
const connection = name =>
  `document.getElementById('step-connect')?.dataset.connection === '${name}'`;

// The update with another tab in front, so that the page's tab is hidden while it runs.
async function updateOnce(page) {
  await page.until(buttonEnabled, 'the button with the controller and the image');
  await page.click('update');
  const front = await page.send('Target.createTarget', {url: 'about:blank'});
  try {
    await page.until(`document.visibilityState === 'hidden'`, 'the tab to be hidden');
    await page.until(resultShown, 'the result');
    if (await page.evaluate('document.visibilityState') !== 'hidden') {
      throw new Error('the tab came to the front during the update');
    }
  } finally {
    await page.send('Target.closeTarget', {targetId: front.targetId});
  }
  return page.text('result');
}

const controllers = [];
step('Chromium is starting');
runOnPage(url, Number(seconds), async page => {
  try {
    step('the page is open');
    await page.until(`document.readyState === 'complete'`, 'the page to load');
    step('the page has loaded');
    // The controller comes after the page has looked once: the connect event must bring it.
    await page.until(connection('none'), 'the page to look for a controller');
    step('the page has looked for a controller; one is plugged in');
    controllers.push(plug('normal', path.join(work, 'flash-1.bin')));
    await page.until(connection('ready'), 'the first controller');
    step('the controller is ready; the update begins');
    // The fast pace: the emulated machine is slow enough as it is.
    await page.evaluate(`document.getElementById('fast').checked = true`);
    await page.chooseImage(imagePath);
    const began = Date.now();
    const result = await updateOnce(page);
    const updateSeconds = (Date.now() - began) / 1000;
    if (!await page.saveLog(path.join(work, 'page-1.txt'))) throw new Error('no log offered');
    await page.screenshot(path.join(work, 'webhid.png'));

    step(`the update ended: ${result}; the controller is unplugged`);
    await unplug(controllers[0]);
    await page.until(`${connection('none')} && ${buttonDisabled}`,
                     'the page to see the controller go');
    step('the controller went; one that unplugs itself is plugged in');
    controllers.push(plug('unplug-transfer', path.join(work, 'flash-2.bin')));
    await page.until(connection('ready'), 'the second controller');
    step('the controller is ready; the update begins');
    await page.chooseImage(unplugImagePath);
    const unplugged = await updateOnce(page);

    step(`the update ended: ${unplugged}; a third controller is plugged in`);
    controllers.push(plug('normal', path.join(work, 'flash-3.bin')));
    await page.until(buttonEnabled, 'the button after the re-plug');
    step('the button came');
    fs.writeFileSync(path.join(work, 'page.json'),
                     JSON.stringify({result, unplugged, seconds: updateSeconds}));
  } finally {
    for (const controller of controllers) {
      if (controller.exitCode === null && controller.signalCode === null) {
        controller.kill('SIGTERM');
        await controller.ended;
      }
    }
  }
});
