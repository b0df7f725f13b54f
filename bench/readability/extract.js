// Readability.js over every page of a folder: its article's text into
// OUT/NAME.txt, and the seconds it took (parsing included, start-up not).
//   node extract.js PAGES OUT
const fs = require("fs");
const path = require("path");
const { JSDOM, VirtualConsole } = require("jsdom");
const { Readability } = require("@mozilla/readability");

const [pages, out] = process.argv.slice(2);
fs.mkdirSync(out, { recursive: true });
const quiet = new VirtualConsole();
let seconds = 0, count = 0, failed = 0;
for (const name of fs.readdirSync(pages).sort()) {
  const html = fs.readFileSync(path.join(pages, name), "utf8");
  const start = process.hrtime.bigint();
  let text = "";
  try {
    const dom = new JSDOM(html, { virtualConsole: quiet });
    const article = new Readability(dom.window.document).parse();
    text = article && article.textContent ? article.textContent : "";
    dom.window.close();
  } catch (e) {
    failed++;
  }
  seconds += Number(process.hrtime.bigint() - start) / 1e9;
  count++;
  fs.writeFileSync(path.join(out, name + ".txt"), text);
}
console.log(`${count} pages ${seconds.toFixed(2)} s ${failed} failed`);
