#!/usr/bin/env python3
"""Writes the lists the build expands from the API table.

usage: ocm_api_tables.py TABLE OUTDIR

Reads include/api/ocm_api_table.def (rows OCM_API_ROW(...) and
OCM_API_FAMILY(...)), checks it and writes, under OUTDIR, small X-macro files
that the client driver, the device module, the runtime and the tests include:

  api/ocm_template_rows.def   OCM_IMMEDIATE(name, function) or
                              OCM_IMMEDIATE_UNBUILT(name), every row
  api/ocm_compile_rows.def    OCM_COMPILE(name, function),
                              OCM_COMPILE_UNBUILT(name) or
                              OCM_COMPILE_NONE(name), every row
  api/ocm_named_exports.def   OCM_API rows exported under their own name
  api/ocm_wrapped_exports.def OCM_API rows with a vtOcm_<name>_onionskin wrapper
  api/ocm_type_families.h     OCM_<family>_TYPES(X, ...) per family row
  dsm/dsm_vertex_entries.def  OCM_API rows of class vertex or latch
  dsm/dsm_latch_entries.def   OCM_API rows of class latch
  oglrt/gl11_entries.def      OCM_API rows whose slot the runtime sees

A file is rewritten only when its text changes, so nothing rebuilds when the
table's rows that feed it stay the same.
"""
import os
import re
import sys

API_COUNT = 348        # OCM_API_COUNT
VERTEX_ENTRIES = 120   # OCM_VERTEX_ENTRIES: the per-vertex block
RUNTIME_SLOTS = 336    # OCM_RUNTIME_SLOTS: slots the runtime sees

VERTEX_BLOCK_CLASSES = {'begin', 'vertex', 'latch', 'array'}
CLASSES = VERTEX_BLOCK_CLASSES | {'state', 'query', 'draw', 'list', 'client'}
EXPORTS = {'named', 'unexported', 'wrapped', 'named_wrapped'}
IDENTIFIER = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')
SOURCE = 'include/api/ocm_api_table.def'


class TableError(Exception):
    pass


def split_arguments(text):
    """Splits a macro's argument text at the commas outside parentheses."""
    parts, depth, current = [], 0, ''
    for ch in text:
        if ch == ',' and depth == 0:
            parts.append(current.strip())
            current = ''
            continue
        depth += (ch == '(') - (ch == ')')
        current += ch
    parts.append(current.strip())
    return parts


class Row:
    def __init__(self, line, columns):
        if len(columns) != 12:
            raise TableError('%d columns, not 12: %s' % (len(columns), line))
        (index, slot, compiles, self.ret, self.name, self.params, self.args, argbytes,
         self.klass, self.export, self.immediate, self.compile) = columns
        self.index, self.slot, self.compiles, self.argbytes = int(index), int(slot), int(compiles), int(argbytes)
        self.line = line

    def api_row(self):
        """The row as the eight-column OCM_API of the older expansions."""
        return 'OCM_API(%d, %d, %d, %s, %s, %s, %s, %d)' % (
            self.index, self.slot, self.compiles, self.ret, self.name, self.params, self.args, self.argbytes)

    def check(self):
        where = '%s (row %d)' % (self.name, self.index)
        if self.klass not in CLASSES:
            raise TableError('%s: unknown class %s' % (where, self.klass))
        if (self.klass in VERTEX_BLOCK_CLASSES) != (self.index < VERTEX_ENTRIES):
            raise TableError('%s: class %s does not match the per-vertex block 0-%d'
                             % (where, self.klass, VERTEX_ENTRIES - 1))
        if self.export not in EXPORTS:
            raise TableError('%s: unknown export rule %s' % (where, self.export))
        if self.export in ('unexported', 'wrapped') and self.slot < RUNTIME_SLOTS:
            raise TableError('%s: every slot the runtime sees is exported by name' % where)
        if self.immediate != 'unbuilt' and not IDENTIFIER.match(self.immediate):
            raise TableError('%s: immediate is neither a function nor unbuilt: %s' % (where, self.immediate))
        if self.compiles not in (0, 1):
            raise TableError('%s: compiles is 0 or 1' % where)
        if (self.compile == '-') != (self.compiles == 0):
            raise TableError('%s: compile is - exactly when compiles is 0' % where)
        if self.compile not in ('-', 'unbuilt') and not IDENTIFIER.match(self.compile):
            raise TableError('%s: compile is neither a function, unbuilt nor -: %s' % (where, self.compile))


def read_table(path):
    rows, families = [], []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            match = re.match(r'^(OCM_API_ROW|OCM_API_FAMILY)\((.*)\)\s*$', line)
            if not match:
                if line.startswith('OCM_API'):
                    raise TableError('line %d: unreadable row: %s' % (number, line))
                continue
            columns = split_arguments(match.group(2))
            if match.group(1) == 'OCM_API_ROW':
                rows.append(Row(line, columns))
            elif len(columns) != 2:
                raise TableError('line %d: a family row is (family, stems): %s' % (number, line))
            else:
                families.append((columns[0], columns[1].split()))
    if len(rows) != API_COUNT:
        raise TableError('%d rows, not %d' % (len(rows), API_COUNT))
    for position, row in enumerate(rows):
        if row.index != position:
            raise TableError('%s: index %d at position %d' % (row.name, row.index, position))
        row.check()
    for field in ('slot', 'name'):
        values = [getattr(row, field) for row in rows]
        if len(set(values)) != len(values):
            raise TableError('two rows share a %s' % field)
    if sorted(row.slot for row in rows) != list(range(API_COUNT)):
        raise TableError('the slots are not 0-%d' % (API_COUNT - 1))
    return rows, families


def scalar_type(params):
    """The one type of a scalar form's parameters, e.g. GLfloat of (GLfloat x, GLfloat y)."""
    types = {p.strip().rsplit(' ', 1)[0] for p in params.strip('()').split(',')}
    return types.pop() if len(types) == 1 else None


def family_types(family, stems, by_name):
    """(suffix, type) of the family in table order, the same for every stem."""
    result = None
    for stem in stems:
        found = []
        for name, row in by_name.items():
            suffix = name[len(stem):]
            if not name.startswith(stem) or not re.match(r'^(b|d|f|i|s|ub|ui|us)$', suffix):
                continue
            t = scalar_type(row.params)
            vector = by_name.get(name + 'v')
            if t is None or vector is None or vector.params != '(const %s *%s)' % (t, vector.args.strip('()')):
                raise TableError('family %s: %s has no scalar and vector form of one type' % (family, name))
            found.append((row.index, suffix, t))
        if not found:
            raise TableError('family %s: no calls of stem %s' % (family, stem))
        types = [(suffix, t) for _, suffix, t in sorted(found)]
        if result is not None and types != result:
            raise TableError('family %s: stem %s has other types than %s' % (family, stem, stems[0]))
        result = types
    return result


def header(what):
    return '/* Generated by cmake/ocm_api_tables.py from %s: %s. */\n' % (SOURCE, what)


def api_rows_file(what, rows):
    return header(what) + ''.join(row.api_row() + '\n' for row in rows) + '\n#undef OCM_API\n'


def outputs(rows, families):
    files = {}
    lines = []
    for row in rows:
        if row.immediate == 'unbuilt':
            lines.append('OCM_IMMEDIATE_UNBUILT(%s)' % row.name)
        else:
            lines.append('OCM_IMMEDIATE(%s, %s)' % (row.name, row.immediate))
    files['api/ocm_template_rows.def'] = (
        header('the immediate entry of every row, in table order') + '\n'.join(lines) +
        '\n\n#undef OCM_IMMEDIATE\n#undef OCM_IMMEDIATE_UNBUILT\n')

    lines = []
    for row in rows:
        if row.compile == '-':
            lines.append('OCM_COMPILE_NONE(%s)' % row.name)
        elif row.compile == 'unbuilt':
            lines.append('OCM_COMPILE_UNBUILT(%s)' % row.name)
        else:
            lines.append('OCM_COMPILE(%s, %s)' % (row.name, row.compile))
    files['api/ocm_compile_rows.def'] = (
        header('the compile entry of every row, in table order') + '\n'.join(lines) +
        '\n\n#undef OCM_COMPILE\n#undef OCM_COMPILE_UNBUILT\n#undef OCM_COMPILE_NONE\n')

    files['api/ocm_named_exports.def'] = api_rows_file(
        'the rows exported under their own name', [r for r in rows if r.export in ('named', 'named_wrapped')])
    files['api/ocm_wrapped_exports.def'] = api_rows_file(
        'the rows with an exported wrapper vtOcm_<name>_onionskin',
        [r for r in rows if r.export in ('wrapped', 'named_wrapped')])
    files['dsm/dsm_vertex_entries.def'] = api_rows_file(
        'the rows of class vertex or latch', [r for r in rows if r.klass in ('vertex', 'latch')])
    files['dsm/dsm_latch_entries.def'] = api_rows_file(
        'the rows of class latch', [r for r in rows if r.klass == 'latch'])
    files['oglrt/gl11_entries.def'] = api_rows_file(
        'the rows whose dispatch slot the runtime sees', [r for r in rows if r.slot < RUNTIME_SLOTS])

    by_name = {row.name: row for row in rows}
    text = header('the per-type families') + '#pragma once\n'
    for family, stems in families:
        if not IDENTIFIER.match(family):
            raise TableError('family name %s' % family)
        types = family_types(family, stems, by_name)
        text += '\n// %s: X(suffix, type, ...) for each type of %s.\n' % (family, ', '.join(stems))
        text += '#define OCM_%s_TYPES(X, ...) \\\n' % family
        text += ' \\\n'.join('  X(%s, %s __VA_OPT__(, ) __VA_ARGS__)' % (s, t) for s, t in types) + '\n'
    files['api/ocm_type_families.h'] = text
    return files


def write_if_changed(path, text):
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    table, outdir = argv[1], argv[2]
    try:
        rows, families = read_table(table)
        files = outputs(rows, families)
    except (TableError, ValueError) as error:
        sys.stderr.write('%s: %s\n' % (table, error))
        return 1
    for name, text in files.items():
        write_if_changed(os.path.join(outdir, name), text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
