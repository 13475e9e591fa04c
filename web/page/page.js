// Wires the page's elements to the core (halvex-core.js). Every decision (what is found,
// whether the update may start, what an outcome means and how it is worded) is the core's;
// this script shows what it is told and never calls into the core while a call is running.
'use strict';

const element = id => document.getElementById(id);
const params = new URLSearchParams(location.search);
const virtualScenario = params.get('virtual');

let core = null;
let texts = {};
let busy = false;           // a call into the core has not returned yet
let updating = false;       // that call is an update
let connectPending = false;  // a device came or went while it ran

// The core's calls that talk to the controller wait for the browser: one at a time.
async function exclusive(call) {
  if (busy) return undefined;
  busy = true;
  try {
    return await call();
  } finally {
    busy = false;
    if (connectPending) {
      connectPending = false;
      setTimeout(connect, 0);
    }
  }
}

function chineseByDefault() {
  const chosen = localStorage.getItem('halvex-language');
  if (chosen) return chosen === 'zh';
  return navigator.language === 'zh-CN';
}

function applyTexts(chinese) {
  core.ccall('halvex_set_language', null, ['number'], [chinese ? 2052 : 1033]);
  texts = JSON.parse(core.ccall('halvex_page_texts', 'string', [], []));
  document.documentElement.lang = chinese ? 'zh-CN' : 'en';
  document.title = texts.title;
  for (const node of document.querySelectorAll('[data-text]')) {
    node.textContent = texts[node.dataset.text];
  }
  element('udev-rule').textContent = texts.udevRule;
  element('language').onclick = () => {
    localStorage.setItem('halvex-language', chinese ? 'en' : 'zh');
    applyTexts(!chinese);
  };
}

function showProblem(name) {
  element('problem').textContent = texts[name];
  element('problem').hidden = false;
}

// What the core tells the page (web/page_view.cpp).
const page = {
  enableUpdate: (text, enable) => { element('update').disabled = !enable; },
  progress: (text, position) => { element('progress').value = position; },
  phase: text => { element('phase').textContent = text; },
  result: (text, exitCode) => {
    // The last phase's words would read as if the update were still closing.
    element('phase').textContent = '';
    element('result').textContent = text;
    element('result').classList.toggle('failed', exitCode !== 0);
  },
  outcome: () => {},
  // Told from inside a call into the core: the page looks again once that call has returned,
  // since a second call may not begin while the first is on the stack.
  deviceChanged: () => {
    if (busy) connectPending = true;
    else setTimeout(connect, 0);
  },
};

async function connect() {
  const state = await exclusive(() => core.ccall('halvex_connect', 'number', [], [],
                                                 {async: true}));
  if (state === undefined) return;
  const words = {0: texts.noController, 1: '', 2: texts.ready, 3: texts.notOpened};
  element('controller').textContent = words[state];
  // Only Linux keeps a HID device from the browser for want of a udev rule.
  element('udev').hidden = state !== 3 || !navigator.userAgent.includes('Linux');
}

async function requestController() {
  if (!navigator.hid || busy) return;
  try {
    await navigator.hid.requestDevice({
      filters: [{vendorId: texts.vendorId, productId: texts.productId}],
    });
  } catch (error) {
    return;  // the chooser was closed
  }
  await connect();
}

let chosenImage = null;

async function update() {
  if (!chosenImage || busy) return;
  // The last outcome goes at the click, not once the file has been read.
  element('result').textContent = '';
  const bytes = new Uint8Array(await chosenImage.arrayBuffer());
  element('log').hidden = true;
  element('progress').value = 0;
  const exitCode = await exclusive(async () => {
    core.FS.writeFile('/image.dat', bytes);
    updating = true;
    try {
      return await core.ccall('halvex_update', 'number', ['string', 'string', 'number'],
                              ['/image.dat', '/1.txt', element('fast').checked ? 1 : 0],
                              {async: true});
    } finally {
      updating = false;
    }
  });
  if (exitCode === undefined || exitCode < 0) return;
  offerLog();
  await connect();
}

function offerLog() {
  let log;
  try {
    log = core.FS.readFile('/1.txt');
  } catch (error) {
    return;  // no update began
  }
  const link = element('log');
  if (link.href) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([log], {type: 'application/octet-stream'}));
  link.hidden = false;
}

function chooseImage(file) {
  chosenImage = file || null;
}

function wireElements() {
  element('connect').onclick = requestController;
  element('update').onclick = update;
  element('image').onchange = event => chooseImage(event.target.files[0]);
  const zone = document.body;
  zone.addEventListener('dragover', event => {
    event.preventDefault();
    element('drop-zone').classList.add('dragging');
  });
  zone.addEventListener('dragleave', () => element('drop-zone').classList.remove('dragging'));
  zone.addEventListener('drop', event => {
    event.preventDefault();
    element('drop-zone').classList.remove('dragging');
    if (event.dataTransfer.files.length > 0) chooseImage(event.dataTransfer.files[0]);
  });
  // The core is suspended while it updates, so the page keeps the answer itself.
  window.addEventListener('beforeunload', event => {
    if (!updating) return;
    event.preventDefault();
    event.returnValue = '';
  });
}

async function start() {
  core = await HalvexCore({halvexPage: page});
  applyTexts(chineseByDefault());
  wireElements();
  if (virtualScenario !== null) {
    if (!core.ccall('halvex_use_virtual', 'number', ['string'], [virtualScenario || 'normal'])) {
      element('result').textContent = `virtual: ${virtualScenario}?`;
      return;
    }
    element('connect').hidden = true;
  } else {
    if (!window.isSecureContext) showProblem('insecure');
    else if (!navigator.hid) showProblem('noWebHid');
    element('connect').disabled = !navigator.hid;
    core.ccall('halvex_use_webhid', null, [], []);
  }
  await connect();
}

start();
