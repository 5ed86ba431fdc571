#!/usr/bin/env python3
"""Checks that every relative link in the README and docs/*.md resolves.

    check_links.py ROOT        ROOT holds README.md and docs/ (a checkout, or the
                               installed /usr/share/doc/pbzetrolin)
    check_links.py --self-test the checker on a few small pages of its own

A link resolves when its file exists (relative to the page that holds it) and,
for a link with "#anchor" into a Markdown page, when that page has a heading
whose anchor (as GitHub makes them) is that text. Links in code blocks and
code spans are text, not links. Web and mail links are not followed.
Prints one line per broken link and exits 1 when there is one.
"""
import os
import re
import sys
import tempfile

LINK = re.compile(r'!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)')
REFERENCE = re.compile(r'^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$')
HEADING = re.compile(r'^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$')
FENCE = re.compile(r'^\s{0,3}(```|~~~)')


def prose_lines(text):
    """The lines outside fenced code blocks, as (number, line)."""
    fence = None
    for number, line in enumerate(text.split('\n'), 1):
        match = FENCE.match(line)
        if match:
            if fence is None:
                fence = match.group(1)
            elif match.group(1) == fence:
                fence = None
            continue
        if fence is None:
            yield number, line


def anchor_of(heading):
    """GitHub's anchor for a heading text: lower case, punctuation dropped,
    spaces as hyphens."""
    text = re.sub(r'`([^`]*)`', r'\1', heading)
    text = re.sub(r'!?\[([^\]]*)\]\([^)]*\)', r'\1', text)
    text = text.strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def anchors(path, cache={}):
    if path not in cache:
        seen = {}
        found = set()
        with open(path, encoding='utf-8') as f:
            for _, line in prose_lines(f.read()):
                match = HEADING.match(line)
                if not match:
                    continue
                base = anchor_of(match.group(2))
                count = seen.get(base, 0)
                seen[base] = count + 1
                found.add(base if count == 0 else '%s-%d' % (base, count))
        cache[path] = found
    return cache[path]


def links(text):
    for number, line in prose_lines(text):
        line = re.sub(r'`[^`]*`', '', line)
        match = REFERENCE.match(line)
        if match:
            yield number, match.group(1)
            continue
        for match in LINK.finditer(line):
            yield number, match.group(1)


def broken_links(page):
    """(line, target, why) for each link of page that does not resolve."""
    with open(page, encoding='utf-8') as f:
        text = f.read()
    for number, target in links(text):
        if re.match(r'^[a-z][a-z0-9+.-]*:', target, re.I):
            continue  # http:, https:, mailto:
        path, _, anchor = target.partition('#')
        resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if not os.path.exists(resolved):
            yield number, target, 'no such file'
        elif anchor and resolved.endswith('.md') and os.path.isfile(resolved) \
                and anchor not in anchors(resolved):
            yield number, target, 'no such heading'


def pages(root):
    result = [os.path.join(root, 'README.md')]
    docs = os.path.join(root, 'docs')
    if os.path.isdir(docs):
        result += sorted(os.path.join(docs, name) for name in os.listdir(docs)
                         if name.endswith('.md'))
    return result


def check(root):
    failures = 0
    for page in pages(root):
        if not os.path.isfile(page):
            print('%s: missing' % page)
            failures += 1
            continue
        for number, target, why in broken_links(page):
            print('%s:%d: %s: %s' % (os.path.relpath(page, root), number, target, why))
            failures += 1
    return failures


def self_test():
    """The checker finds what it must find, and only that."""
    with tempfile.TemporaryDirectory() as root:
        os.mkdir(os.path.join(root, 'docs'))
        files = {
            'README.md': '# Tool\n\n## What it does, `fast`\n\n'
                         'See [the window](docs/window.md#keys-and-menus) and '
                         '[here](#what-it-does-fast), ![pic](docs/a.png).\n'
                         '[gone](docs/gone.md) [web](https://example.org/x.md)\n'
                         '`[code](nowhere.md)`\n```\n[fenced](nowhere.md)\n```\n',
            'docs/window.md': '# Window\n\n## Keys and menus\n\n## Keys and menus\n\n'
                              'Back to [the README](../README.md#what-it-does-fast), '
                              '[twice](#keys-and-menus-1), [wrong](#keys), '
                              '[up](../README.md#nothing)\n\n[ref]: ../LICENSE\n',
            'docs/a.png': '',
        }
        for name, text in files.items():
            with open(os.path.join(root, name), 'w', encoding='utf-8') as f:
                f.write(text)
        found = sorted((os.path.basename(page), number, target)
                       for page in pages(root) for number, target, _ in broken_links(page))
        expected = [('README.md', 6, 'docs/gone.md'),
                    ('window.md', 7, '#keys'),
                    ('window.md', 7, '../README.md#nothing'),
                    ('window.md', 9, '../LICENSE')]
        if found != expected:
            print('self-test: found %s, expected %s' % (found, expected))
            return 1
    print('self-test: ok')
    return 0


def main():
    if sys.argv[1:] == ['--self-test']:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    failures = check(sys.argv[1])
    if failures:
        print('%d broken link(s)' % failures)
        return 1
    print('ok: every relative link resolves')
    return 0


if __name__ == '__main__':
    sys.exit(main())
