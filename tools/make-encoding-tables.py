#!/usr/bin/env python3
"""Writes convert/encoding/tables.{h,cpp} from the Encoding Standard's data.

Source: the WHATWG Encoding Standard's own data files, encodings.json (every
encoding's name and labels) and index-*.txt (the indexes), kept in this
repository in tools/data/whatwg-encoding/ (its SOURCE names the commit). That data is
Copyright (c) WHATWG (Apple, Google, Mozilla, Microsoft), licensed under CC BY
4.0; the portions incorporated into source code, as the tables written here
are, are licensed under the BSD 3-Clause License instead (the data's LICENSE
says so; a copy is convert/encoding/tables.LICENSE).

Usage: tools/make-encoding-tables.py [--out FOLDER]
(from anywhere; writes into convert/encoding/, or into FOLDER)
The build does not run this script; its output is committed, and
tools/check-generated.sh checks that it is what the script writes.
"""
import argparse
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, 'tools', 'data', 'whatwg-encoding')

# The enumerator of each encoding in convert/encoding/encoding.h, by the Standard's name.
IDENTIFIERS = {
    'UTF-8': 'Utf8', 'IBM866': 'Ibm866',
    'ISO-8859-2': 'Iso8859_2', 'ISO-8859-3': 'Iso8859_3', 'ISO-8859-4': 'Iso8859_4',
    'ISO-8859-5': 'Iso8859_5', 'ISO-8859-6': 'Iso8859_6', 'ISO-8859-7': 'Iso8859_7',
    'ISO-8859-8': 'Iso8859_8', 'ISO-8859-8-I': 'Iso8859_8I', 'ISO-8859-10': 'Iso8859_10',
    'ISO-8859-13': 'Iso8859_13', 'ISO-8859-14': 'Iso8859_14', 'ISO-8859-15': 'Iso8859_15',
    'ISO-8859-16': 'Iso8859_16', 'KOI8-R': 'Koi8R', 'KOI8-U': 'Koi8U',
    'macintosh': 'Macintosh', 'windows-874': 'Windows874',
    'windows-1250': 'Windows1250', 'windows-1251': 'Windows1251', 'windows-1252': 'Windows1252',
    'windows-1253': 'Windows1253', 'windows-1254': 'Windows1254', 'windows-1255': 'Windows1255',
    'windows-1256': 'Windows1256', 'windows-1257': 'Windows1257', 'windows-1258': 'Windows1258',
    'x-mac-cyrillic': 'XMacCyrillic', 'GBK': 'Gbk', 'gb18030': 'Gb18030', 'Big5': 'Big5',
    'EUC-JP': 'EucJp', 'ISO-2022-JP': 'Iso2022Jp', 'Shift_JIS': 'ShiftJis', 'EUC-KR': 'EucKr',
    'replacement': 'Replacement', 'UTF-16BE': 'Utf16Be', 'UTF-16LE': 'Utf16Le',
    'x-user-defined': 'XUserDefined',
}


def read_index(name):
    """The index as {pointer: code point}."""
    table = {}
    with open(os.path.join(DATA, 'index-%s.txt' % name), encoding='utf-8') as f:
        for line in f:
            if not line.strip() or line.startswith('#'):
                continue
            fields = line.split('\t')
            table[int(fields[0].strip())] = int(fields[1].strip(), 16)
    return table


def dense(table, size, wide=False):
    """The index as a list of size entries, 0 where it has no code point."""
    assert all(0 <= p < size for p in table) and all(c != 0 for c in table.values())
    assert wide or all(c <= 0xFFFF for c in table.values())
    return [table.get(p, 0) for p in range(size)]


def rows(values, per_line=16, fmt='0x%04X'):
    out = []
    for i in range(0, len(values), per_line):
        out.append('    ' + ', '.join(fmt % v for v in values[i:i + per_line]) + ',')
    return '\n'.join(out)


def main():
    parser = argparse.ArgumentParser(description='Writes the encoding tables.')
    parser.add_argument('--out', default=os.path.join(ROOT, 'convert', 'encoding'),
                        help='the folder to write tables.h and tables.cpp into')
    out = parser.parse_args().out
    with open(os.path.join(DATA, 'encodings.json'), encoding='utf-8') as f:
        groups = json.load(f)
    encodings = [e for g in groups for e in g['encodings']]
    names = [e['name'] for e in encodings]
    assert names == list(IDENTIFIERS), 'the Standard added or moved an encoding'

    labels = sorted((label, e['name']) for e in encodings for label in e['labels'])
    assert all(l == l.strip().lower() for l, _ in labels)
    longest_label = max(len(l) for l, _ in labels)

    single = [g for g in groups if g['heading'] == 'Legacy single-byte encodings'][0]['encodings']
    single_names = [e['name'] for e in single]
    assert names[1:1 + len(single_names)] == single_names, 'single-byte encodings are no longer one run'
    single_tables = []
    for name in single_names:
        index_name = 'iso-8859-8' if name == 'ISO-8859-8-I' else name.lower()
        single_tables.append((name, dense(read_index(index_name), 128)))

    # Sizes: the largest pointer the decoders can form, plus one.
    jis0208 = dense(read_index('jis0208'), (0xFC - 0xC1) * 188 + (0xFC - 0x41) + 1)
    jis0212 = dense(read_index('jis0212'), 94 * 94)
    euc_kr = dense(read_index('euc-kr'), (0xFE - 0x81) * 190 + (0xFE - 0x41) + 1)
    gb18030 = dense(read_index('gb18030'), (0xFE - 0x81) * 190 + (0xFE - 0x41) + 1)
    big5 = dense(read_index('big5'), (0xFE - 0x81) * 157 + (0xFE - 0x62) + 1, wide=True)
    katakana = dense(read_index('iso-2022-jp-katakana'), 63)
    ranges = sorted(read_index('gb18030-ranges').items())

    header = f'''// Generated by tools/make-encoding-tables.py from the Encoding Standard's
// data (encodings.json, index-*.txt); do not edit. The data is (c) WHATWG,
// and these tables of it are under the BSD 3-Clause License: see
// tables.LICENSE.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "convert/encoding/encoding.h"

namespace htm2txt::encoding::tables {{

inline constexpr std::size_t EncodingCount = {len(names)};
extern const std::array<std::string_view, EncodingCount> Names;

struct LabelEntry {{
  std::string_view Label;
  Encoding Of;
}};
// Every label, sorted by bytes, for a binary search.
inline constexpr std::size_t LongestLabel = {longest_label};
extern const std::array<LabelEntry, {len(labels)}> Labels;

// The single-byte encodings, from {IDENTIFIERS[single_names[0]]} to {IDENTIFIERS[single_names[-1]]} in the
// enum's order: the code points of bytes 0x80-0xFF, 0 where the index has none.
inline constexpr Encoding FirstSingleByte = Encoding::{IDENTIFIERS[single_names[0]]};
inline constexpr Encoding LastSingleByte = Encoding::{IDENTIFIERS[single_names[-1]]};
inline constexpr std::array<std::array<uint16_t, 128>, {len(single_tables)}> SingleByte = {{{{
'''
    for name, values in single_tables:
        header += f'  // {name}\n  {{{{\n{rows(values)}\n  }}}},\n'
    header += f'''}}}};

// The multi-byte indexes by pointer, 0 where the index has no code point.
extern const std::array<uint16_t, {len(jis0208)}> Jis0208;
extern const std::array<uint16_t, {len(jis0212)}> Jis0212;
extern const std::array<uint16_t, {len(euc_kr)}> EucKr;
extern const std::array<uint16_t, {len(gb18030)}> Gb18030;
extern const std::array<uint32_t, {len(big5)}> Big5;
extern const std::array<uint16_t, {len(katakana)}> Iso2022JpKatakana;
// index gb18030 ranges: pointer and code point of each range's start.
extern const std::array<uint32_t, {len(ranges)}> Gb18030RangePointers;
extern const std::array<uint32_t, {len(ranges)}> Gb18030RangeCodePoints;

}}  // namespace htm2txt::encoding::tables
'''

    source = '''// Generated by tools/make-encoding-tables.py from the Encoding Standard's
// data (encodings.json, index-*.txt); do not edit. The data is (c) WHATWG,
// and these tables of it are under the BSD 3-Clause License: see
// tables.LICENSE.
#include "convert/encoding/tables.h"

namespace htm2txt::encoding::tables {

// The enum in encoding.h follows the Standard's order.
'''
    for i, name in enumerate(names):
        source += f'static_assert(static_cast<int>(Encoding::{IDENTIFIERS[name]}) == {i});\n'
    source += '\nconst std::array<std::string_view, EncodingCount> Names = {\n'
    source += ''.join(f'    "{n}",\n' for n in names) + '};\n\n'
    source += f'const std::array<LabelEntry, {len(labels)}> Labels = {{{{\n'
    source += ''.join(f'    {{"{l}", Encoding::{IDENTIFIERS[n]}}},\n' for l, n in labels) + '}};\n'
    for cname, values, typ, fmt in [
        ('Jis0208', jis0208, 'uint16_t', '0x%04X'), ('Jis0212', jis0212, 'uint16_t', '0x%04X'),
        ('EucKr', euc_kr, 'uint16_t', '0x%04X'), ('Gb18030', gb18030, 'uint16_t', '0x%04X'),
        ('Big5', big5, 'uint32_t', '0x%05X'), ('Iso2022JpKatakana', katakana, 'uint16_t', '0x%04X'),
        ('Gb18030RangePointers', [p for p, _ in ranges], 'uint32_t', '%d'),
        ('Gb18030RangeCodePoints', [c for _, c in ranges], 'uint32_t', '0x%04X')]:
        source += f'\nconst std::array<{typ}, {len(values)}> {cname} = {{{{\n{rows(values, fmt=fmt)}\n}}}};\n'
    source += '\n}  // namespace htm2txt::encoding::tables\n'

    with open(os.path.join(out, 'tables.h'), 'w', encoding='utf-8') as f:
        f.write(header)
    with open(os.path.join(out, 'tables.cpp'), 'w', encoding='utf-8') as f:
        f.write(source)


if __name__ == '__main__':
    main()
