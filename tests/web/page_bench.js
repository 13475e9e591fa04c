// The page's update times in headless Chromium, for scripts/bench-web.sh: one whole update of
// IMAGE into the virtual controller (virtual:normal) in PACE, RUNS times in front and RUNS
// times with another tab in front, alternated; each log must be halvex-flash's (LOG). Prints
// the median of each, in seconds, as one line "front HIDDEN".
//   node --experimental-websocket page_bench.js SITE_DIR IMAGE PACE LOG RUNS
'use strict';
const {serve, timedUpdate} = require('./page_runs');

const [siteDir, image, pace, log, runs] = process.argv.slice(2);
const median = times => [...times].sort((a, b) => a - b)[Math.floor((times.length - 1) / 2)];

(async () => {
  const server = await serve(siteDir);
  try {
    const front = [];
    const hidden = [];
    for (let run = 0; run < Number(runs); ++run) {
      const url = `${server.base}?virtual=normal`;
      front.push(await timedUpdate(url, image, pace, false, log));
      hidden.push(await timedUpdate(url, image, pace, true, log));
    }
    console.log(`${median(front).toFixed(2)} ${median(hidden).toFixed(2)}`);
  } finally {
    await server.stop();
  }
})().catch(error => {
  console.error(error.message);
  process.exitCode = 1;
});
