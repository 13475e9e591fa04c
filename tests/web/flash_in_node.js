// Runs one whole update in node with the page's WebAssembly core and the built-in virtual
// controller, as `halvex-flash flash IMAGE --device virtual:SCENARIO --log LOG` runs it:
//   node --no-experimental-fetch flash_in_node.js CORE.js IMAGE SCENARIO paced|fast LOG
// The image's bytes are handed to the core as the page's worker hands them: copied into its
// memory, judged there (halvex_image_facts), with no file of them in its memory file system.
// Prints one JSON line {"exitCode": N, "outcome": NAME} as the page is told them, and writes
// the update log to LOG when the update began (a controller refused at its type probe
// leaves none, as with halvex-flash). After an update it prints a second line,
// {"files": [PATH, ...], "imageOpens": N, "memoryFiles": [PATH, ...], "connectionAfter": N}:
// every file the core opened in its memory file system during the update, in order; how many
// Files read the chosen bytes during it; every file in the memory file system after it; and
// what a connect right after it, with no new plug, gives.
'use strict';
const fs = require('fs');
const path = require('path');

// Every plain file in the module's memory file system under `folder`, the system's own
// folders (/dev, /proc) left out.
function memoryFiles(FS, folder) {
  const found = [];
  for (const name of FS.readdir(folder)) {
    if (name === '.' || name === '..') continue;
    const file = folder === '/' ? `/${name}` : `${folder}/${name}`;
    if (file === '/dev' || file === '/proc') continue;
    const mode = FS.stat(file).mode;
    if (FS.isDir(mode)) found.push(...memoryFiles(FS, file));
    else if (FS.isFile(mode)) found.push(file);
  }
  return found;
}

async function main() {
  const [corePath, imagePath, scenario, pace, logPath] = process.argv.slice(2);
  if (!logPath || !['paced', 'fast'].includes(pace)) {
    console.error('usage: flash_in_node.js CORE.js IMAGE SCENARIO paced|fast LOG');
    process.exit(2);
  }
  let result = null;
  const core = await require(path.resolve(corePath))({
    halvexPage: {outcome: (name, exitCode) => { result = {exitCode, outcome: name}; }},
  });
  // The image's bytes go into the core's memory, the log comes out of its file system.
  const image = fs.readFileSync(imagePath);
  const at = core._malloc(Math.max(image.length, 1));
  core.HEAPU8.set(image, at);
  JSON.parse(core.ccall('halvex_image_facts', 'string', ['number', 'number', 'string'],
                        [at, image.length, path.basename(imagePath)]));
  core._free(at);
  if (!core.ccall('halvex_use_virtual', 'number', ['string'], [scenario])) {
    console.error(`no scenario ${scenario}`);
    process.exit(2);
  }
  const connection = await core.ccall('halvex_connect', 'number', [], [], {async: true});
  let after = null;
  if (connection === 2) {
    const files = [];
    const open = core.FS.open;
    core.FS.open = (file, ...rest) => {
      files.push(typeof file === 'string' ? file : `${file.name}`);
      return open.call(core.FS, file, ...rest);
    };
    const opensBefore = core.ccall('halvex_image_opens', 'number', [], []);
    const returned = await core.ccall('halvex_update', 'number', ['string', 'number'],
                                      ['/1.txt', pace === 'fast' ? 1 : 0], {async: true});
    core.FS.open = open;
    const imageOpens = core.ccall('halvex_image_opens', 'number', [], []) - opensBefore;
    if (!result || returned !== result.exitCode) {
      throw new Error(`the update returned ${returned} but told the page ${JSON.stringify(result)}`);
    }
    fs.writeFileSync(logPath, core.FS.readFile('/1.txt'));
    const connectionAfter = await core.ccall('halvex_connect', 'number', [], [], {async: true});
    after = {files, imageOpens, memoryFiles: memoryFiles(core.FS, '/'), connectionAfter};
  }
  if (!result) throw new Error(`no result after connection state ${connection}`);
  console.log(JSON.stringify(result));
  if (after) console.log(JSON.stringify(after));
}

main().catch(error => {
  console.error(error);
  process.exit(1);
});
