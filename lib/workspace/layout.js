'use strict';
// The layout of an index snapshot: one table of unsigned 32-bit columns per kind of record, and
// one string table (UTF-8 bytes plus offsets). Both back ends (the scan on native threads and
// the road through the classes) produce exactly this, and src/workspace/layout.h mirrors it.
//
// Children are contiguous and in the order the classes find them: a parent names the range of
// its children (start, count) and every child names its parent.

const LAYOUT_VERSION = 1;
const NONE = 0xffffffff;

// Column numbers per table; STRIDE is the number of columns.
const PROJECT = { FOLDER: 0, MODULE_START: 1, MODULE_COUNT: 2, STRIDE: 3 };
const MODULE = { PROJECT: 0, NAME: 1, FOLDER: 2, PRODUCT_START: 3, PRODUCT_COUNT: 4, STRIDE: 5 };
const PRODUCT = { MODULE: 0, NAME: 1, RESOURCE_START: 2, RESOURCE_COUNT: 3, STRIDE: 4 };
// One row per resource of a product, pointing at the root (roots are shared between products).
const RESOURCE = { PRODUCT: 0, ROOT: 1, STRIDE: 2 };
const ROOT = { FOLDER: 0, EXISTS: 1, DIRECTORY_START: 2, DIRECTORY_COUNT: 3, STRIDE: 4 };
// SPECIAL: 0 a qualifier name, 1 base, 2 rawfile, 3 resfile. ELEMENT_DIRECTORY is a string or NONE.
const DIRECTORY = {
  ROOT: 0, FOLDER: 1, NAME: 2, SPECIAL: 3, QUALIFIER_START: 4, QUALIFIER_COUNT: 5,
  ELEMENT_DIRECTORY: 6, FILE_START: 7, FILE_COUNT: 8, STRIDE: 9,
};
const QUALIFIER = { TYPE: 0, VALUE: 1, STRIDE: 2 };
const FILE = { DIRECTORY: 0, PATH: 1, ENTRY_START: 2, ENTRY_COUNT: 3, STRIDE: 4 };
// A literal's place: offsets from the start of the file, then the editor positions of its start
// and end (line, UTF-16 column, UTF-8 column, code-point column).
const SPAN = {
  BYTE_START: 0, BYTE_END: 1, CP_START: 2, CP_END: 3,
  START_LINE: 4, START_UTF16: 5, START_UTF8: 6, START_UTF32: 7,
  END_LINE: 8, END_UTF16: 9, END_UTF8: 10, END_UTF32: 11, STRIDE: 12,
};
const ENTRY = { FILE: 0, TYPE: 1, NAME: 2, VALUE: 3, NAME_SPAN: 4, VALUE_SPAN: 4 + SPAN.STRIDE, STRIDE: 4 + 2 * SPAN.STRIDE };
const TEXT_FILE = { PATH: 0, STRIDE: 1 };
// Distinct element types in byte order, each with its range in ORDER (entries sorted by type,
// name, then tree order).
const TYPE = { TYPE: 0, ORDER_START: 1, ORDER_COUNT: 2, STRIDE: 3 };
// The distinct names of each type: runs of ORDER, one per (type row, name text), in ORDER's
// order (so a type's runs are contiguous), each with the string id of its first entry's name
// and its start in ORDER; a run ends where the next one starts or its type's range ends. The
// same text under two string ids is one run. ENTRY_RUN holds each entry row's run number, so
// type row t's runs start at ENTRY_RUN[ORDER[t's ORDER_START]].
const NAME_RUN = { NAME: 0, ORDER_START: 1, STRIDE: 2 };
const ENTRY_RUN = { RUN: 0, STRIDE: 1 };

const TABLES = {
  projects: PROJECT, modules: MODULE, products: PRODUCT, resources: RESOURCE, roots: ROOT,
  directories: DIRECTORY, qualifiers: QUALIFIER, files: FILE, entries: ENTRY, textFiles: TEXT_FILE,
  types: TYPE, order: { ENTRY: 0, STRIDE: 1 }, nameRuns: NAME_RUN, entryRuns: ENTRY_RUN,
};

const SPECIAL_NAMES = [null, 'base', 'rawfile', 'resfile'];

module.exports = {
  LAYOUT_VERSION, NONE, PROJECT, MODULE, PRODUCT, RESOURCE, ROOT, DIRECTORY, QUALIFIER, FILE, SPAN, ENTRY,
  TEXT_FILE, TYPE, NAME_RUN, ENTRY_RUN, TABLES, SPECIAL_NAMES,
};
