// Drives the page in headless Chromium over the DevTools protocol, as a person would: opens
// it with the virtual controller of a scenario, chooses the image through the file input,
// switches the language if asked, clicks Update, waits for the result, and saves the update
// log that the page offers and a screenshot.
//   node --experimental-websocket page_in_chromium.js URL IMAGE en|zh LOG SCREENSHOT
// URL is the page with ?virtual=SCENARIO. Prints one JSON line {"result": TEXT}.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [url, imagePath, language, logPath, screenshotPath] = process.argv.slice(2);
const port = 9300 + Math.floor(Math.random() * 500);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'halvex-chromium-'));
const browser = spawn('chromium', [
  '--headless=new', '--no-sandbox', '--disable-gpu', `--remote-debugging-port=${port}`,
  `--user-data-dir=${profile}`, '--window-size=800,900', 'about:blank',
], {stdio: 'ignore'});

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

async function pageSocket() {
  for (let attempt = 0; attempt < 200; ++attempt) {
    try {
      const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      const page = targets.find(target => target.type === 'page');
      if (page) return page.webSocketDebuggerUrl;
    } catch (error) {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error('Chromium did not open its DevTools port');
}

async function main() {
  const socket = new WebSocket(await pageSocket());
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = reject;
  });
  let next = 1;
  const waiting = new Map();
  socket.onmessage = event => {
    const message = JSON.parse(event.data);
    if (message.id && waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
    }
  };
  const send = (method, params = {}) => new Promise((resolve, reject) => {
    const id = next++;
    waiting.set(id, message => message.error ? reject(new Error(`${method}: ${
        message.error.message}`)) : resolve(message.result));
    socket.send(JSON.stringify({id, method, params}));
  });
  const evaluate = async expression => {
    const {result, exceptionDetails} =
        await send('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true});
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.text}`);
    return result.value;
  };
  const until = async (expression, what) => {
    for (let waited = 0; waited < 600; ++waited) {
      if (await evaluate(expression)) return;
      await sleep(100);
    }
    const status = await evaluate(`['controller', 'phase', 'result']
        .map(id => document.getElementById(id).textContent).join(' | ')`);
    throw new Error(`timed out waiting for ${what}: ${status}`);
  };

  await send('Page.enable');
  await send('Page.navigate', {url});
  await until(`(document.getElementById('controller')?.textContent || '') !== ''`, 'the connection');
  if (language === 'zh') await evaluate(`document.getElementById('language').click()`);
  const {root} = await send('DOM.getDocument');
  const {nodeId} = await send('DOM.querySelector', {nodeId: root.nodeId, selector: '#image'});
  await send('DOM.setFileInputFiles', {nodeId, files: [path.resolve(imagePath)]});
  // The input's change event comes as a task of its own, after the files are set.
  await until(`document.getElementById('image').files.length > 0`, 'the file');
  await sleep(200);
  await evaluate(`document.getElementById('update').click()`);
  await until(`document.getElementById('result').textContent !== ''`, 'the result');
  const result = await evaluate(`document.getElementById('result').textContent`);
  const log = await evaluate(`(async () => {
    const link = document.getElementById('log');
    if (link.hidden) return null;
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  })()`);
  if (log !== null) fs.writeFileSync(logPath, Buffer.from(log, 'base64'));
  const {data} = await send('Page.captureScreenshot', {format: 'png'});
  fs.writeFileSync(screenshotPath, Buffer.from(data, 'base64'));
  console.log(JSON.stringify({result}));
}

main()
    .catch(error => {
      console.error(error.message);
      process.exitCode = 1;
    })
    .finally(() => {
      // The profile goes once the browser has let go of it.
      browser.on('exit', () => {
        fs.rmSync(profile, {recursive: true, force: true});
        process.exit();
      });
      browser.kill();
    });
