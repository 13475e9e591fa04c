// Drives the page in headless Chromium as a person would: opens it with the virtual
// controller of a scenario, chooses the image through the file input, switches the language
// if asked, clicks Update, waits for the result, and saves the update log that the page
// offers and a screenshot of the whole page.
//   node --experimental-websocket page_in_chromium.js URL IMAGE en|zh LOG SCREENSHOT
// URL is the page with ?virtual=SCENARIO. Prints one JSON line {"result": TEXT}.
'use strict';
const {runOnPage} = require('./chromium_page');

const [url, imagePath, language, logPath, screenshotPath] = process.argv.slice(2);

runOnPage(url, 60, async page => {
  await page.until(`(document.getElementById('controller')?.textContent || '') !== ''`,
                   'the connection');
  if (language === 'zh') await page.click('language');
  await page.chooseImage(imagePath);
  await page.click('update');
  await page.until(`document.getElementById('result').textContent !== ''`, 'the result');
  const result = await page.text('result');
  await page.saveLog(logPath);
  await page.screenshotAt(800, screenshotPath);
  console.log(JSON.stringify({result}));
});
