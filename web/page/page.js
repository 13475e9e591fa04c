// The page's window. The core runs in a worker (core_worker.js), so that an update keeps its
// pace while the tab is hidden; the window keeps what needs it: the browser's device chooser,
// the file input and the drop zone, and what is shown. Every decision (what is found, what an
// image is, whether an update may start, what an outcome means and its words) is the core's;
// this script puts what the worker reports in place, in the language chosen, from texts in
// both languages that it holds, so that switching never waits for the worker.
'use strict';

const element = id => document.getElementById(id);
const params = new URLSearchParams(location.search);
const virtualScenario = params.get('virtual');
const worker = new Worker('core_worker.js');

let texts = {};            // {en: {...}, zh: {...}} once the worker has sent them
let chinese = false;
// What the window shows, from the worker's reports; render() puts it in place.
const state = {
  environment: null,       // why the page cannot work here, or null
  scenarios: null,         // the virtual scenarios, when the one asked for does not exist
  // 'starting', 'searching', 'connected', 'probing', 0-3 as the core names them, 'ended'
  connection: 'starting',
  unsupported: null,       // the probe's failure, in both languages
  coreEnables: false,      // the core lets an update start
  image: null,             // {number, name, facts}
  imageNotice: null,       // a text name: why a drop or a choice was not taken
  updating: false,
  phaseWords: null,        // the phase, in both languages
  progress: 0,
  result: null,            // {exitCode, words}
  log: null,               // the last update log's object URL
  newVersion: false,
};
let lastPhaseKind = -1;
let imageNumber = 0;
let wakeLock = null;

const say = name => (texts[chinese ? 'zh' : 'en'] || {})[name] || '';
// Words from the core, in both languages.
const inLanguage = words => (words ? words[chinese ? 'zh' : 'en'] : '');
const fill = (text, value) => text.replace('{}', value);

function chineseByDefault() {
  const chosen = localStorage.getItem('halvex-language');
  if (chosen) return chosen === 'zh';
  return navigator.language === 'zh-CN';
}

function setText(id, text) {
  const node = element(id);
  if (node.textContent !== text) node.textContent = text;
}

function show(id, shown) {
  element(id).hidden = !shown;
}

function hex(value, digits) {
  return '0x' + value.toString(16).toUpperCase().padStart(digits, '0');
}

let factsShown = null;  // the image and language that the list shows

function renderFacts() {
  const list = element('image-facts');
  const image = state.image;
  show('image-facts', image !== null);
  const key = image && `${image.number} ${image.judged} ${chinese}`;
  if (key === factsShown) return;
  factsShown = key;
  list.replaceChildren();
  if (!image) return;
  const facts = image.facts;
  const row = (name, value) => {
    const term = document.createElement('dt');
    term.textContent = say(name);
    const detail = document.createElement('dd');
    detail.textContent = value;
    list.append(term, detail);
  };
  row('factFile', image.name);
  if (facts.opened) row('factSize', `${facts.fileSize} ${say('bytes')}`);
  if (facts.headComplete) {
    row('factProduct', `${hex(facts.pid, 4)} (${say(facts.pidAccepted ? 'accepted' : 'notAccepted')})`);
    row('factBody', `${facts.bodyBytes} ${say('bytes')} (${say('announced')} ${facts.fileContent})`);
  }
  if (facts.opened) row('factSha', facts.sha256);
}

function connectionText() {
  const c = state.connection;
  if (c === 'starting') return '';
  if (state.updating) return say('updating');
  if (c === 'searching') return say('searching');
  if (c === 'connected') return say('connected');
  if (c === 'probing') return say('probing');
  if (c === 'ended') return say(virtualScenario !== null ? 'replugVirtual' : 'replug');
  if (c === 0) return say(virtualScenario !== null ? 'virtualGone' : 'noController');
  // The core words it as a failure, title first; nothing has failed yet, so the page shows the
  // sentence alone, which says what the controller did and what to do.
  if (c === 1) return inLanguage(state.unsupported).split('\n').pop();
  if (c === 2) return say('ready');
  return say('notOpened');
}

function stepState(done, active) {
  if (done) return 'done';
  return active ? 'current' : 'waiting';
}

function render() {
  document.documentElement.lang = chinese ? 'zh-CN' : 'en';
  document.title = say('title');
  for (const node of document.querySelectorAll('[data-text]')) {
    const text = say(node.dataset.text);
    if (node.textContent !== text) node.textContent = text;
  }
  element('language').lang = say('languageLang');
  setText('udev-rule', say('udevRule'));

  const virtual = virtualScenario !== null;
  show('virtual-banner', virtual && state.scenarios === null);
  setText('virtual-banner', fill(say('virtualBanner'), virtualScenario || 'normal'));
  show('scenarios', state.scenarios !== null);
  if (state.scenarios !== null) {
    setText('scenarios-title', fill(say('unknownScenario'), virtualScenario));
    const list = element('scenario-list');
    list.replaceChildren(...state.scenarios.map(name => {
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = `?virtual=${encodeURIComponent(name)}`;
      link.textContent = name;
      link.lang = 'en';
      item.append(link);
      return item;
    }));
  }
  show('problem', state.environment !== null);
  setText('problem', state.environment ? say(state.environment) : '');
  const works = state.environment === null && state.scenarios === null;
  show('steps', works);
  show('new-version', state.newVersion);

  // 1. The controller.
  const ready = state.connection === 2;
  setText('step1-how', say(virtual ? 'step1Virtual' : 'step1How'));
  show('connect', !virtual);
  element('connect').disabled = state.updating || !navigator.hid;
  const replugWanted = state.connection === 'ended' || state.connection === 0;
  show('plug-again', virtual && replugWanted && !state.updating);
  setText('controller', connectionText());
  const linux = navigator.userAgent.includes('Linux');
  show('udev', state.connection === 3 && linux);
  show('snap-advice', !virtual && linux && (state.connection === 0 || state.connection === 3));
  element('step-connect').dataset.state = stepState(ready || state.updating, true);
  element('step-connect').dataset.connection =
      {0: 'none', 1: 'unsupported', 2: 'ready', 3: 'notOpenable'}[state.connection] ||
      state.connection;

  // 2. The image.
  const imageReady = state.image !== null && state.image.facts.problem === null;
  element('image').disabled = state.updating;
  renderFacts();
  const problem = state.image && state.image.facts.problem;
  setText('image-verdict', state.image === null ? say('noImage')
                           : problem ? inLanguage(problem.words) : say('imageReady'));
  element('image-verdict').classList.toggle('failed', Boolean(problem));
  show('image-notice', state.imageNotice !== null);
  setText('image-notice', state.imageNotice ? say(state.imageNotice) : '');
  element('step-image').dataset.state = stepState(imageReady, true);
  element('step-image').dataset.image =
      state.image === null ? 'none' : state.image.judged ? 'judged' : 'judging';

  // 3. The update.
  element('update').disabled = state.updating || !ready || !state.coreEnables || !imageReady;
  element('fast').disabled = state.updating;
  element('progress').value = state.progress;
  element('progress').setAttribute('aria-valuetext', `${state.progress} %`);
  setText('phase', state.updating ? inLanguage(state.phaseWords) : '');
  const result = state.result;
  setText('result', result ? inLanguage(result.words) : '');
  element('result').classList.toggle('failed', Boolean(result && result.exitCode !== 0));
  show('outcome', result !== null);
  element('outcome').dataset.outcome = result ? (result.exitCode === 0 ? 'success' : 'failure') : '';
  setText('next', result && result.exitCode === 0 ? say('doneNext') : '');
  const link = element('log');
  link.hidden = state.log === null || state.updating;
  if (state.log !== null) link.href = state.log;
  element('step-update').dataset.state = result !== null && result.exitCode !== 0
      ? 'failed' : stepState(result !== null && result.exitCode === 0, ready && imageReady);
}

function announcePhase(kind, words) {
  // Once a phase, not at every percent: a screen reader would read the line a hundred times.
  if (kind === lastPhaseKind) return;
  lastPhaseKind = kind;
  setText('phase-announce', inLanguage(words));
}

async function holdWakeLock(hold) {
  try {
    if (hold && navigator.wakeLock) {
      wakeLock = await navigator.wakeLock.request('screen');
    } else if (!hold && wakeLock) {
      await wakeLock.release();
      wakeLock = null;
    }
  } catch (error) {
    wakeLock = null;  // refused (a hidden page, or a policy): the update runs without it
  }
}

// What the worker reports (core_worker.js).
const reports = {
  texts: ({en, zh}) => { texts = {en, zh}; },
  unknownScenario: () => { state.scenarios = reports.scenarios; },
  connection: ({state: connection}) => {
    state.connection = connection;
    if (connection !== 1) state.unsupported = null;
  },
  enableUpdate: ({enable}) => { state.coreEnables = enable; },
  progress: ({position}) => { state.progress = position; },
  phase: ({kind, words}) => {
    state.phaseWords = words;
    announcePhase(kind, words);
  },
  // Outside an update, a result is the type probe's refusal: it belongs to the controller's
  // step, and nothing has failed yet.
  result: ({exitCode, words, ofUpdate}) => {
    if (ofUpdate) {
      state.result = {exitCode, words};
      if (exitCode === 0) state.progress = 100;
    } else {
      state.unsupported = words;
    }
  },
  facts: ({number, facts}) => {
    if (state.image && state.image.number === number) {
      state.image.facts = facts;
      state.image.judged = true;
    }
  },
  updated: ({exitCode, log}) => {
    state.updating = false;
    holdWakeLock(false);
    if (exitCode < 0) return;
    state.connection = 'ended';
    if (state.log) URL.revokeObjectURL(state.log);
    state.log = log ? URL.createObjectURL(new Blob([log], {type: 'application/octet-stream'}))
                    : null;
  },
  outcome: () => {},
  trouble: ({message}) => console.error(message),
};

// Drawn once the worker has sent the texts.
function refresh() {
  if (Object.keys(texts).length > 0) render();
}

worker.onmessage = ({data}) => {
  if (data.type === 'texts') reports.scenarios = data.scenarios;
  const report = reports[data.type];
  if (report) report(data);
  refresh();
};

// The page opens offline once loaded (service_worker.js). A new version waits beside the
// running one and takes over when the page is left with no update running: the next load.
async function keepOffline() {
  if (!('serviceWorker' in navigator)) return;
  let registration;
  try {
    registration = await navigator.serviceWorker.register('service_worker.js');
  } catch (error) {
    return;  // not offered here (a private window, a policy): the page works online
  }
  const noticeWaiting = () => {
    state.newVersion = registration.waiting !== null && navigator.serviceWorker.controller !== null;
    refresh();
  };
  registration.addEventListener('updatefound', () => {
    registration.installing?.addEventListener('statechange', noticeWaiting);
  });
  noticeWaiting();
  window.addEventListener('pagehide', () => {
    if (!state.updating && registration.waiting) registration.waiting.postMessage('takeOver');
  });
}

async function requestController() {
  if (!navigator.hid || state.updating) return;
  try {
    await navigator.hid.requestDevice({
      filters: [{vendorId: texts.en.vendorId, productId: texts.en.productId}],
    });
  } catch (error) {
    return;  // the chooser was closed
  }
  worker.postMessage({type: 'look'});
}

async function chooseImage(file) {
  if (state.updating) {
    state.imageNotice = 'lockedChoice';
    render();
    return;
  }
  state.imageNotice = null;
  const number = ++imageNumber;
  // Until the core has judged it, the file is shown but cannot be written.
  state.image = {number, name: file.name, judged: false,
                 facts: {opened: false, headComplete: false, problem: {words: null}}};
  render();
  const bytes = await file.arrayBuffer();
  if (state.image.number !== number) return;  // another file came meanwhile
  worker.postMessage({type: 'image', number, name: file.name, bytes}, [bytes]);
}

function update() {
  if (element('update').disabled) return;
  state.updating = true;
  state.result = null;
  state.progress = 0;
  state.phaseWords = null;
  lastPhaseKind = -1;
  setText('phase-announce', '');
  holdWakeLock(true);
  render();
  worker.postMessage({type: 'update', number: state.image.number,
                      fast: element('fast').checked});
}

function wireElements() {
  element('connect').onclick = requestController;
  element('plug-again').onclick = () => worker.postMessage({type: 'plugAgain'});
  element('update').onclick = update;
  element('language').onclick = () => {
    chinese = !chinese;
    localStorage.setItem('halvex-language', chinese ? 'zh' : 'en');
    // Everything shown is held in both languages: the page rewords itself without the core.
    render();
  };
  element('image').onchange = event => {
    if (event.target.files.length > 0) chooseImage(event.target.files[0]);
  };
  const zone = document.body;
  zone.addEventListener('dragover', event => {
    event.preventDefault();
    element('drop-zone').classList.add('dragging');
  });
  zone.addEventListener('dragleave', () => element('drop-zone').classList.remove('dragging'));
  zone.addEventListener('drop', event => {
    event.preventDefault();
    element('drop-zone').classList.remove('dragging');
    const files = event.dataTransfer.files;
    if (files.length === 0) return;
    if (state.updating) {
      state.imageNotice = 'lockedChoice';
    } else if (files.length > 1) {
      state.imageNotice = 'twoFiles';
    } else {
      // The input shows the dropped file, so that the page never shows one file and uses another.
      element('image').files = files;
      chooseImage(files[0]);
      return;
    }
    render();
  });
  // The worker keeps updating while the page is open; closing it would stop the update.
  window.addEventListener('beforeunload', event => {
    if (!state.updating) return;
    event.preventDefault();
    event.returnValue = '';
  });
}

// A page that cannot reach the controller here says why, and shows nothing that cannot apply.
function environmentProblem() {
  if (virtualScenario !== null) return null;
  if (!window.isSecureContext) return 'insecure';
  if (!navigator.hid) return 'noWebHid';
  return null;
}

function start() {
  chinese = chineseByDefault();
  state.environment = environmentProblem();
  wireElements();
  // Where the page cannot work, the worker still brings the texts that say why.
  worker.postMessage({type: 'start', virtual: virtualScenario});
  keepOffline();
}

start();
