// The page in headless Chromium, driven over the DevTools protocol as a person would use it:
// open it, choose the image through the file input, click, read what it shows, save the log
// it offers. Needs node's --experimental-websocket.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// Opens url in a Chromium of its own, with a profile of its own. Every wait gives up after
// `seconds` (Chromium itself may take most of a minute to start in an emulated machine).
async function openPage(url, seconds = 60) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'halvex-chromium-'));
  // Port 0: the browser takes a free port and writes it into its profile, so that this run
  // talks to its own browser even with others running beside it.
  const browser = spawn('chromium', [
    '--headless=new', '--no-sandbox', '--disable-gpu', '--remote-debugging-port=0',
    `--user-data-dir=${profile}`, '--window-size=800,900', 'about:blank',
  ], {stdio: 'ignore'});
  const ended = new Promise(resolve => browser.on('exit', resolve));
  // Asked over the protocol, the browser ends with all its helper processes, which write into
  // the profile until they end; a signal is for a browser that does not answer.
  const close = async page => {
    if (page) await Promise.race([page.send('Browser.close').catch(() => {}), sleep(5000)]);
    if (await Promise.race([ended.then(() => true), sleep(10000).then(() => false)]) !== true) {
      browser.kill('SIGKILL');
      await ended;
    }
    fs.rmSync(profile, {recursive: true, force: true, maxRetries: 10, retryDelay: 100});
  };
  try {
    const page = await connect(profile, seconds);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    await page.navigate(url);
    return {...page, close: () => close(page)};
  } catch (error) {
    await close(null);
    throw error;
  }
}

// The port that the browser of this profile listens on, once it has written it.
function devToolsPort(profile) {
  try {
    const port = Number(fs.readFileSync(path.join(profile, 'DevToolsActivePort'), 'utf8')
                          .split('\n')[0]);
    return port > 0 ? port : null;
  } catch (error) {
    return null;  // not written yet
  }
}

async function debuggerAddress(profile, seconds) {
  for (const deadline = Date.now() + seconds * 1000; Date.now() < deadline;) {
    const port = devToolsPort(profile);
    if (port !== null) {
      try {
        // A browser still starting may take the connection and not answer for long.
        const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`,
                                           {signal: AbortSignal.timeout(5000)})).json();
        const page = targets.find(target => target.type === 'page');
        if (page) return page.webSocketDebuggerUrl;
      } catch (error) {
        // not listening yet
      }
    }
    await sleep(100);
  }
  throw new Error(`Chromium did not open its DevTools port within ${seconds} s`);
}

async function connect(profile, seconds) {
  const socket = new WebSocket(await debuggerAddress(profile, seconds));
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = reject;
  });
  let next = 1;
  const waiting = new Map();
  // A browser that went away answers nothing more: every call waiting for it fails.
  let gone = null;
  socket.onclose = () => {
    gone = new Error('the browser closed its DevTools connection');
    for (const [, answer] of waiting) answer({error: {message: gone.message}});
    waiting.clear();
  };
  // What the page's script threw or logged as an error, for a failure's message.
  const troubles = [];
  // Handlers of the protocol's events, by method.
  const handlers = new Map();
  const on = (method, handler) => handlers.set(method, [...(handlers.get(method) || []), handler]);
  socket.onmessage = event => {
    const message = JSON.parse(event.data);
    for (const handler of handlers.get(message.method) || []) handler(message.params);
    if (message.id && waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
    } else if (message.method === 'Runtime.exceptionThrown') {
      const details = message.params.exceptionDetails;
      troubles.push(details.exception?.description || details.text);
    } else if (message.method === 'Runtime.consoleAPICalled' &&
               ['error', 'warning'].includes(message.params.type)) {
      troubles.push(message.params.args.map(arg => arg.value ?? arg.description).join(' '));
    }
  };
  const send = (method, params = {}) => new Promise((resolve, reject) => {
    if (gone) {
      reject(new Error(`${method}: ${gone.message}`));
      return;
    }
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
  const shown = async () => [
    await evaluate(`['controller', 'phase', 'result']
      .map(id => document.getElementById(id)?.textContent).join(' | ')`),
    ...troubles.slice(-3),
  ].join(' | ');
  // Goes to a page and returns once its document has loaded: Page.navigate alone may return
  // while the document being left still answers, and what follows would look at that one.
  const navigate = async url => {
    let loaded;
    const load = new Promise(resolve => { loaded = resolve; });
    on('Page.loadEventFired', () => loaded());
    await send('Page.navigate', {url});
    const late = sleep(seconds * 1000).then(() => false);
    if (!await Promise.race([load.then(() => true), late])) {
      throw new Error(`${url} did not load within ${seconds} s`);
    }
  };
  const until = async (expression, what) => {
    for (const deadline = Date.now() + seconds * 1000; Date.now() < deadline;) {
      if (await evaluate(expression)) return;
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what}: ${await shown()}`);
  };
  const text = id => evaluate(`document.getElementById('${id}').textContent`);
  const click = id => evaluate(`document.getElementById('${id}').click()`);

  const chooseImage = async imagePath => {
    const {root} = await send('DOM.getDocument');
    const {nodeId} = await send('DOM.querySelector', {nodeId: root.nodeId, selector: '#image'});
    await send('DOM.setFileInputFiles', {nodeId, files: [path.resolve(imagePath)]});
    // The input's change event comes as a task of its own, after the files are set.
    await until(`document.getElementById('image').files.length > 0`, 'the file');
    await until(`document.getElementById('step-image').dataset.image === 'judged'`,
                'the file to be judged');
  };
  // The update log that the page offers, written to logPath; false when it offers none.
  const saveLog = async logPath => {
    const log = await evaluate(`(async () => {
      const link = document.getElementById('log');
      if (link.hidden) return null;
      const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
      let text = '';
      for (const byte of bytes) text += String.fromCharCode(byte);
      return btoa(text);
    })()`);
    if (log === null) return false;
    fs.writeFileSync(logPath, Buffer.from(log, 'base64'));
    return true;
  };
  // The SHA-256 of the update log that the page offers, in hex; null when it offers none. A
  // log of megabytes is too large to bring over the protocol whole.
  const logDigest = () => evaluate(`(async () => {
    const link = document.getElementById('log');
    if (link.hidden) return null;
    const bytes = await (await fetch(link.href)).arrayBuffer();
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(digest, byte => byte.toString(16).padStart(2, '0')).join('');
  })()`);
  const screenshot = async screenshotPath => {
    const {data} = await send('Page.captureScreenshot', {format: 'png'});
    fs.writeFileSync(screenshotPath, Buffer.from(data, 'base64'));
  };
  // Input as a person gives it: a key pressed and released, a mouse click on an element.
  const press = async (key, code, keyCode, text) => {
    await send('Input.dispatchKeyEvent',
               {type: 'keyDown', key, code, windowsVirtualKeyCode: keyCode, text});
    await send('Input.dispatchKeyEvent', {type: 'keyUp', key, code, windowsVirtualKeyCode: keyCode});
  };
  const pressTab = () => press('Tab', 'Tab', 9, '');
  const pressSpace = () => press(' ', 'Space', 32, ' ');
  const mouseClick = async id => {
    const {x, y} = await evaluate(`(() => {
      const target = document.getElementById('${id}');
      target.scrollIntoView({block: 'center'});
      const box = target.getBoundingClientRect();
      return {x: box.x + box.width / 2, y: box.y + box.height / 2};
    })()`);
    for (const type of ['mousePressed', 'mouseReleased']) {
      await send('Input.dispatchMouseEvent', {type, x, y, button: 'left', clickCount: 1});
    }
  };
  // Files dropped on the page as the browser delivers a drop: [{name, path}].
  const drop = files => evaluate(`(() => {
    const transfer = new DataTransfer();
    for (const {name, base64} of ${JSON.stringify(files.map(file => ({
      name: file.name, base64: fs.readFileSync(file.path).toString('base64')})))}) {
      const bytes = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
      transfer.items.add(new File([bytes], name));
    }
    document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true,
                                                        cancelable: true}));
  })()`);
  // The whole page at a width, as a PNG.
  const screenshotAt = async (width, screenshotPath) => {
    await send('Emulation.setDeviceMetricsOverride',
               {width, height: 800, deviceScaleFactor: 1, mobile: width < 600});
    const height = await evaluate('Math.ceil(document.documentElement.scrollHeight)');
    await send('Emulation.setDeviceMetricsOverride',
               {width, height, deviceScaleFactor: 1, mobile: width < 600});
    await screenshot(screenshotPath);
    await send('Emulation.clearDeviceMetricsOverride');
  };
  return {send, on, navigate, evaluate, until, text, click, chooseImage, saveLog, logDigest, screenshot,
          pressTab, pressSpace, mouseClick, drop, screenshotAt};
}

// Runs drive(page) on url and ends the browser whatever happens; a failure is printed and
// makes the exit code 1.
function runOnPage(url, seconds, drive) {
  (async () => {
    const page = await openPage(url, seconds);
    try {
      await drive(page);
    } finally {
      await page.close();
    }
  })()
      .catch(error => {
        console.error(error.message);
        process.exitCode = 1;
      })
      .finally(() => process.exit());
}

module.exports = {openPage, runOnPage, sleep};
