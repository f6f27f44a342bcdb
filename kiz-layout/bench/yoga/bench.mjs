// Times yoga-layout on the flex benchmark trees (yoga has no grid), as
// ../bench.cpp times kiz-layout: first layout of a fresh tree, relayout
// after one leaf's width changes. Same output lines as the C++ benchmark.
import Yoga, { Align, BoxSizing, Direction, Display, Edge, FlexDirection, Justify, PositionType, Wrap } from 'yoga-layout';
import { wide, deep, app, changedLeaf, Kind } from './trees.mjs';

function build(specs) {
  const nodes = [];
  for (const s of specs) {
    const n = Yoga.Node.create();
    n.setDisplay(Display.Flex);
    n.setPositionType(PositionType.Relative);
    if (BoxSizing) n.setBoxSizing(BoxSizing.BorderBox);
    n.setFlexShrink(1);
    n.setAlignItems(Align.Stretch);
    n.setAlignContent(Align.Stretch);
    n.setJustifyContent(Justify.FlexStart);
    if (!Number.isNaN(s.width)) n.setWidth(s.width);
    if (!Number.isNaN(s.height)) n.setHeight(s.height);
    n.setFlexGrow(s.grow);
    n.setPadding(Edge.All, s.padding);
    n.setMargin(Edge.All, s.margin);
    n.setFlexWrap(s.wrap ? Wrap.Wrap : Wrap.NoWrap);
    n.setFlexDirection(s.kind === Kind.Column ? FlexDirection.Column : FlexDirection.Row);
    nodes.push(n);
    if (s.parent >= 0) {
      const p = nodes[s.parent];
      p.insertChild(n, p.getChildCount());
    }
  }
  return nodes;
}

function median(runs, body, before) {
  const times = [];
  for (let i = 0; i < runs; ++i) {
    if (before) before();
    const start = performance.now();
    body();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

function run(name, generate, count) {
  const specs = generate(count);
  const runs = count >= 100000 ? 3 : count >= 10000 ? 15 : 50;
  let nodes = null;
  const first = median(runs, () => nodes[0].calculateLayout(1200, undefined, Direction.LTR), () => {
    if (nodes) nodes[0].freeRecursive();
    nodes = build(specs);
  });
  const leaf = changedLeaf(specs);
  let toggle = 0;
  const relayout = median(runs * 4, () => {
    nodes[leaf].setWidth(specs[leaf].width + ((++toggle) % 2 ? 7 : 0));
    nodes[0].calculateLayout(1200, undefined, Direction.LTR);
  });
  const check = nodes[0].getComputedLayout().height;
  nodes[0].freeRecursive();
  console.log(JSON.stringify({ tree: name, nodes: specs.length, first_ms: +first.toFixed(4), relayout_ms: +relayout.toFixed(4), check }));
}

// node bench.mjs [tree count]: one tree, or all of them.
const trees = { wide, deep, app };
const [tree, count] = process.argv.slice(2);
if (tree) {
  run(tree, trees[tree], Number(count));
} else {
  for (const [name, generate] of Object.entries(trees)) {
    for (const n of [1000, 10000, 100000]) run(name, generate, n);
  }
}
