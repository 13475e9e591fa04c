// The page's worker: it runs the core (halvex-core.js) and, through it, talks to the
// controller on timers of its own, which the browser does not slow down while the page's tab
// is hidden. The window sends what the user did; the worker reports what the core tells it.
// Every call into the core waits for the one before it to return: the core may be suspended
// in the middle of an update, and nothing may enter it then.
'use strict';
importScripts('halvex-core.js');

const kLogPath = '/1.txt';

let core = null;
let scenario = null;      // the virtual controller's scenario, or null for WebHID
let calls = Promise.resolve();
let lookQueued = false;   // a look for the controller waits among the calls
let chosen = 0;           // the number of the image the core holds, 0 for none
let updating = false;     // the running call is an update

// Runs `call` once every call before it has returned.
function serially(call) {
  const next = calls.then(call);
  calls = next.catch(error => post({type: 'trouble', message: String(error)}));
  return next;
}

const post = (message, transfer = []) => postMessage(message, transfer);
// The bar and the phase line change once a chunk, but what they show only once a percent:
// a report that repeats the last of its kind is not sent, so the window is not flooded.
const lastSent = new Map();
function postChange(message) {
  const key = JSON.stringify(message);
  if (lastSent.get(message.type) === key) return;
  lastSent.set(message.type, key);
  post(message);
}

// What the core tells the page (web/page_view.cpp), passed on to the window.
const view = {
  enableUpdate: (text, enable) => post({type: 'enableUpdate', enable: enable !== 0}),
  progress: (text, position) => postChange({type: 'progress', position}),
  phase: (text, kind, index, count, words) => postChange({type: 'phase', kind, words}),
  result: (text, exitCode, b, c, words) =>
    post({type: 'result', exitCode, words, ofUpdate: updating}),
  outcome: (name, exitCode) => post({type: 'outcome', name, exitCode}),
  connected: () => post({type: 'connection', state: 'connected'}),
  found: () => post({type: 'connection', state: 'probing'}),
  // Told from inside a call into the core: the look waits until that call has returned.
  deviceChanged: () => lookForController(),
};

function lookForController() {
  if (lookQueued) return;
  lookQueued = true;
  serially(async () => {
    lookQueued = false;
    post({type: 'connection', state: 'searching'});
    const state = await core.ccall('halvex_connect', 'number', [], [], {async: true});
    post({type: 'connection', state});
  });
}

// The core words everything it reports in both languages; the window picks one.
function textsIn(id) {
  core.ccall('halvex_set_language', null, ['number'], [id]);
  return JSON.parse(core.ccall('halvex_page_texts', 'string', [], []));
}

async function start(virtualScenario) {
  core = await HalvexCore({halvexPage: view});
  const scenarios = JSON.parse(core.ccall('halvex_virtual_scenarios', 'string', [], []));
  post({type: 'texts', en: textsIn(1033), zh: textsIn(2052), scenarios});
  if (virtualScenario === null) {
    core.ccall('halvex_use_webhid', null, [], []);
  } else if (!plugVirtual(virtualScenario || 'normal')) {
    post({type: 'unknownScenario'});
    return;
  }
  lookForController();
}

function plugVirtual(name) {
  if (!core.ccall('halvex_use_virtual', 'number', ['string'], [name])) return false;
  scenario = name;
  return true;
}

// The core keeps the chosen file's bytes, copied once into its memory, and judges and writes
// them from there: no file of the image is written anywhere.
function judgeImage(number, name, bytes) {
  const image = new Uint8Array(bytes);
  const at = core._malloc(Math.max(image.length, 1));
  let facts;
  try {
    core.HEAPU8.set(image, at);
    facts = JSON.parse(core.ccall('halvex_image_facts', 'string', ['number', 'number', 'string'],
                                  [at, image.length, name]));
  } finally {
    core._free(at);
  }
  chosen = number;
  post({type: 'facts', number, facts});
}

async function update(number, fast) {
  // The window asks for the image it shows; anything else is refused.
  if (number !== chosen) {
    post({type: 'updated', exitCode: -1, log: null});
    return;
  }
  try {
    core.FS.unlink(kLogPath);
  } catch (error) {
    // no earlier log
  }
  updating = true;
  let exitCode;
  try {
    exitCode = await core.ccall('halvex_update', 'number', ['string', 'number'],
                                [kLogPath, fast ? 1 : 0], {async: true});
  } finally {
    updating = false;
  }
  let log = null;
  try {
    log = core.FS.readFile(kLogPath);
  } catch (error) {
    // no update began
  }
  post({type: 'updated', exitCode, log}, log ? [log.buffer] : []);
}

onmessage = ({data}) => {
  switch (data.type) {
    case 'start':
      serially(() => start(data.virtual));
      break;
    case 'look':
      lookForController();
      break;
    case 'image':
      serially(() => judgeImage(data.number, data.name, data.bytes));
      break;
    case 'update':
      serially(() => update(data.number, data.fast));
      break;
    case 'plugAgain':
      if (scenario !== null) {
        serially(() => plugVirtual(scenario));
        lookForController();
      }
      break;
  }
};
