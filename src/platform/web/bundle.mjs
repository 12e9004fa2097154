// Joins the page's modules (page/*.mjs) into the one script the site serves
// (minified by minify.mjs), so that the first load asks for one file, not
// one per module:
//   node bundle.mjs page/page.mjs OUT
// Each module the entry imports (import { a, b } from './x.mjs') runs once,
// before the modules that import it, in a scope of its own, and hands on what
// it exports (export function/const/let/class). The whole is a classic
// script, strict, in a function of its own (it leaves no names behind), which
// index.html runs as soon as it arrives; it may import() other files
// (xterm.mjs), but not await at its top.
import { readFileSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';

const [entry, out] = process.argv.slice(2);
if (!entry || !out) {
  console.error('usage: node bundle.mjs ENTRY.mjs OUT.js');
  process.exit(2);
}
const kImport = /^import\s*\{([^}]*)\}\s*from\s*'\.\/([\w-]+\.mjs)';\n/gm;
const kExport = /^export (?=(?:async\s+)?(?:function\*?|const|let|class)\s+([\w$]+))/gm;
const scopeName = (file) => '$' + basename(file, '.mjs').replace(/\W/g, '_');

function fail(file, what) {
  console.error(`bundle.mjs: ${file}: ${what}`);
  process.exit(1);
}

// Every module, each after the modules it imports.
const modules = new Map();
function visit(file, path) {
  if (modules.has(file)) return;
  if (path.includes(file)) fail(file, `imported in a cycle: ${[...path, file].map((f) => basename(f)).join(' -> ')}`);
  const source = readFileSync(file, 'utf8');
  const imports = [];
  let body = source.replace(kImport, (_, names, name) => {
    const from = join(dirname(file), name);
    imports.push(from);
    const list = names
      .split(',')
      .map((n) => n.trim())
      .filter((n) => n !== '');
    return `const { ${list.join(', ')} } = ${scopeName(from)};\n`;
  });
  if (/^\s*import\s+[^(]/m.test(body)) fail(file, 'an import other than "import { ... } from \'./name.mjs\';"');
  const exports = [];
  body = body.replace(kExport, (_, name) => {
    exports.push(name);
    return '';
  });
  if (/^\s*export\b/m.test(body)) fail(file, 'an export other than "export function/const/let/class name"');
  for (const from of imports) visit(from, [...path, file]);
  modules.set(file, { body, exports });
}
visit(entry, []);

let script = "// The page's script, joined from src/platform/web/page/*.mjs by bundle.mjs.\n(() => {\n'use strict';\n";
for (const [file, { body, exports }] of modules) {
  if (file === entry) {
    script += `\n// --- ${basename(file)}\n${body}`;
  } else {
    script += `\n// --- ${basename(file)}\nconst ${scopeName(file)} = (() => {\n${body}\nreturn { ${exports.join(', ')} };\n})();\n`;
  }
}
script += '})();\n';
writeFileSync(out, script);
