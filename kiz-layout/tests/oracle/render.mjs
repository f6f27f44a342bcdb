#!/usr/bin/env node
// Renders every layout fixture in headless Chromium and stores the boxes the
// browser gives each node (getBoundingClientRect, relative to the case's
// containing block) as the expected data of the table-driven layout test.
//
//   node kiz-layout/tests/oracle/render.mjs [group ...]
//
// Rerun it after changing a fixture; commit the data it writes.
// Fixture format (tests/fixtures/<group>.json):
//   {"cases": [{"name": "...", "viewport": [w, h], "root": NODE}, ...]}
//   NODE = {"s": "css declarations", "c": [NODE, ...]}
//        | {"s": "...", "t": [words, word_width, word_height]}   (text leaf)
// A text leaf renders as a run of inline-block words that wrap like text.
// A root whose display is block renders as flow-root, since the engine's
// root never lets its children's margins collapse through it. A node without
// a box (display: none) gets null.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const fixtures = path.join(here, '..', 'fixtures');
const data = path.join(here, '..', 'data');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

function pageFor(group) {
  return `<!doctype html><html><head><meta charset="utf-8">
<style>html,body{margin:0;padding:0} .case{display:flow-root;position:relative;transform:translate(0);margin-bottom:40px}</style>
</head><body><div id="cases"></div><pre id="out"></pre><script>
const group = ${JSON.stringify(group)};
function build(node) {
  const el = document.createElement('div');
  el.setAttribute('style', node.s || '');
  if (node.t) {
    const [words, w, h] = node.t;
    el.style.fontSize = '0';
    el.style.lineHeight = '0';
    for (let i = 0; i < words; i++) {
      const word = document.createElement('span');
      word.style.cssText = 'display:inline-block;width:' + w + 'px;height:' + h + 'px';
      el.appendChild(word);
    }
  }
  for (const child of node.c || []) el.appendChild(build(child));
  node.el = el;
  return el;
}
function boxes(node, origin, out) {
  const r = node.el.getBoundingClientRect();
  if (node.el.getClientRects().length === 0) {
    out.push(null);  // display: none, or inside it: no box
    for (const child of node.c || []) boxes(child, origin, out);
    return out;
  }
  out.push([r.x - origin.x, r.y - origin.y, r.width, r.height].map(v => Math.round(v * 1000) / 1000));
  for (const child of node.c || []) boxes(child, origin, out);
  return out;
}
const probe = document.createElement('div');
probe.style.cssText = 'width:100px;height:100px;overflow:scroll';
document.body.appendChild(probe);
const result = {scrollbar_width: probe.offsetWidth - probe.clientWidth, cases: {}};
probe.remove();
const holder = document.getElementById('cases');
for (const c of group.cases) {
  const box = document.createElement('div');
  box.className = 'case';
  const [w, h] = c.viewport || [800, 600];
  box.style.width = w + 'px';
  box.style.height = h + 'px';
  box.appendChild(build(c.root));
  holder.appendChild(box);
  // The engine's root starts a formatting context of its own: its margins
  // never collapse with its children's.
  if (getComputedStyle(c.root.el).display === 'block') c.root.el.style.display = 'flow-root';
}
for (const c of group.cases) {
  const origin = c.root.el.parentElement.getBoundingClientRect();
  result.cases[c.name] = boxes(c.root, origin, []);
}
document.getElementById('out').textContent = JSON.stringify(result);
</script></body></html>`;
}

function render(file) {
  const group = JSON.parse(fs.readFileSync(path.join(fixtures, file), 'utf8'));
  const names = new Set();
  for (const c of group.cases) {
    if (names.has(c.name)) throw new Error(`${file}: duplicate case ${c.name}`);
    names.add(c.name);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kiz-oracle-'));
  const page = path.join(dir, 'page.html');
  fs.writeFileSync(page, pageFor(group));
  const profile = path.join(dir, 'profile');
  const dom = execFileSync(chromium, [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`,
    '--dump-dom', 'file://' + page,
  ], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 64 << 20 });
  fs.rmSync(dir, { recursive: true, force: true });
  const match = dom.match(/<pre id="out">([\s\S]*?)<\/pre>/);
  if (!match) throw new Error(`${file}: no output from the browser`);
  const text = match[1].replace(/&quot;/g, '"').replace(/&amp;/g, '&').replace(/&lt;/g, '<').replace(/&gt;/g, '>');
  const result = JSON.parse(text);
  const version = execFileSync(chromium, ['--version'], { encoding: 'utf8' }).trim();
  const out = { browser: version, scrollbar_width: result.scrollbar_width, cases: result.cases };
  fs.writeFileSync(path.join(data, file), JSON.stringify(out, null, 0).replace(/\],"/g, '],\n"') + '\n');
  console.log(`${file}: ${Object.keys(result.cases).length} cases`);
}

const wanted = process.argv.slice(2);
for (const file of fs.readdirSync(fixtures).filter(f => f.endsWith('.json')).sort()) {
  if (wanted.length && !wanted.includes(path.basename(file, '.json'))) continue;
  render(file);
}
