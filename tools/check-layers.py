#!/usr/bin/env python3
"""Checks the module's include graph: no include runs against the layer
order (so the folders cannot include each other in a circle either), and no
files include each other in a circle.

    tools/check-layers.py            # exit 0 when clean, 1 with the faults

The layer order, lowest first; business folders sit side by side and never
include each other.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'module')
LAYERS = {'frame': 0, 'data': 1, 'ui': 2, 'print': 3, 'bills': 4, 'remit': 4, 'receivable': 4, 'entry': 5}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def files():
    graph = {}
    for folder in sorted(os.listdir(ROOT)):
        path = os.path.join(ROOT, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith(('.h', '.cpp')):
                continue
            unit = folder + '/' + name
            with open(os.path.join(path, name), encoding='utf-8') as f:
                for included in INCLUDE.findall(f.read()):
                    graph.setdefault(unit, set())
                    target = included
                    if target.split('/')[0] in LAYERS and target != unit:
                        graph[unit].add(target)
            graph.setdefault(unit, set())
    return graph


def circles(graph):
    # Tarjan's strongly connected components.
    index, low, stack, on, found, counter = {}, {}, [], set(), [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in graph.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in list(graph):
        if v not in index:
            visit(v)
    return found


def main():
    graph = files()
    faults = []
    for unit, targets in sorted(graph.items()):
        own = unit.split('/')[0]
        for target in sorted(targets):
            other = target.split('/')[0]
            if own != other and LAYERS[other] >= LAYERS[own]:
                faults.append(f'{unit} includes {target}: {other} is not below {own}')
    for component in circles(graph):
        faults.append('circle: ' + ' -> '.join(component))
    for fault in faults:
        print(fault)
    print(f'{len(graph)} files, {sum(len(t) for t in graph.values())} includes, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
