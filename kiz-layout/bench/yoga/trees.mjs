// The benchmark trees, generated exactly as ../trees.hpp generates them:
// same seed, same order of random draws, same nodes in the same order.
export const Kind = { Leaf: 0, Row: 1, Column: 2, Grid: 3 };

class Random {
  constructor(seed) { this.state = seed >>> 0; }
  next() { this.state = (Math.imul(this.state, 1664525) + 1013904223) >>> 0; return this.state; }
  below(n) { return ((this.next() >>> 8) % n) | 0; }
}

function spec(fields) {
  return { parent: -1, kind: Kind.Leaf, width: NaN, height: NaN, grow: 0, padding: 0, margin: 0, wrap: false, ...fields };
}

function add(nodes, s) { nodes.push(s); return nodes.length - 1; }

function leaf(parent, r) {
  const width = 20 + r.below(60);
  const height = 10 + r.below(20);
  const grow = r.below(3);
  return spec({ parent, width, height, grow });
}

export function wide(count) {
  const r = new Random(1);
  const nodes = [];
  add(nodes, spec({ kind: Kind.Row, width: 1000, wrap: true }));
  while (nodes.length < count) add(nodes, leaf(0, r));
  return nodes;
}

export function deep(count) {
  const r = new Random(2);
  const nodes = [];
  add(nodes, spec({ kind: Kind.Row, width: 1000 }));
  while (nodes.length < count) {
    let parent = 0;
    for (let level = 0; level < 100 && nodes.length < count - 2; ++level) {
      parent = add(nodes, spec({ parent, kind: level % 2 ? Kind.Column : Kind.Row, padding: 1, grow: 1 }));
    }
    add(nodes, leaf(parent, r));
    if (nodes.length < count) add(nodes, leaf(parent, r));
  }
  return nodes;
}

export function app(count) {
  const r = new Random(4);
  const nodes = [];
  const page = add(nodes, spec({ kind: Kind.Column, width: 1200 }));
  const top = add(nodes, spec({ parent: page, kind: Kind.Row, padding: 8 }));
  for (let i = 0; i < 6; ++i) add(nodes, leaf(top, r));
  const middle = add(nodes, spec({ parent: page, kind: Kind.Row, grow: 1 }));
  const side = add(nodes, spec({ parent: middle, kind: Kind.Column, width: 240, padding: 4 }));
  const main = add(nodes, spec({ parent: middle, kind: Kind.Column, grow: 1, padding: 12 }));
  let cards = 0;
  while (nodes.length < count) {
    if (cards % 4 === 0) {
      const row = add(nodes, spec({ parent: side, kind: Kind.Row, padding: 2 }));
      add(nodes, leaf(row, r));
      add(nodes, leaf(row, r));
    }
    const c = add(nodes, spec({ parent: main, kind: Kind.Column, padding: 6, margin: 4 }));
    const t = add(nodes, spec({ parent: c, kind: Kind.Row }));
    add(nodes, leaf(t, r));
    add(nodes, leaf(t, r));
    add(nodes, leaf(c, r));
    const f = add(nodes, spec({ parent: c, kind: Kind.Row, wrap: true }));
    for (let i = 0; i < 3; ++i) add(nodes, leaf(f, r));
    ++cards;
  }
  nodes.length = count;
  return nodes;
}

export function changedLeaf(nodes) {
  for (let i = Math.floor(nodes.length / 2); i >= 0; --i) if (nodes[i].kind === Kind.Leaf) return i;
  return 0;
}
