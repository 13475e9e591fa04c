// Runs one whole update in node with the page's WebAssembly core and the built-in virtual
// controller, as `halvex-flash flash IMAGE --device virtual:SCENARIO --log LOG` runs it:
//   node --no-experimental-fetch flash_in_node.js CORE.js IMAGE SCENARIO paced|fast LOG
// Prints one JSON line {"exitCode": N, "outcome": NAME} as the page is told them, and writes
// the update log to LOG when the update began (a controller refused at its type probe
// leaves none, as with halvex-flash). After an update it prints a second line,
// {"files": [PATH, ...], "connectionAfter": N}: every file the core opened during the update,
// in order, and what a connect right after it, with no new plug, gives.
'use strict';
const fs = require('fs');
const path = require('path');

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
  // The page's files live in the module's memory: the image goes in, the log comes out.
  core.FS.writeFile('/image.dat', fs.readFileSync(imagePath));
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
    const returned = await core.ccall('halvex_update', 'number', ['string', 'string', 'number'],
                                      ['/image.dat', '/1.txt', pace === 'fast' ? 1 : 0],
                                      {async: true});
    core.FS.open = open;
    if (!result || returned !== result.exitCode) {
      throw new Error(`the update returned ${returned} but told the page ${JSON.stringify(result)}`);
    }
    fs.writeFileSync(logPath, core.FS.readFile('/1.txt'));
    const connectionAfter = await core.ccall('halvex_connect', 'number', [], [], {async: true});
    after = {files, connectionAfter};
  }
  if (!result) throw new Error(`no result after connection state ${connection}`);
  console.log(JSON.stringify(result));
  if (after) console.log(JSON.stringify(after));
}

main().catch(error => {
  console.error(error);
  process.exit(1);
});
