#!/usr/bin/env node
'use strict';
// The language server for resource references; see `quorin-language-server --help`.
require('../lib/lsp/main').run(process.argv.slice(2));
