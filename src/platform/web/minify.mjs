// Makes a script or style sheet of the site smaller on the wire, keeping
// what it does (the build runs it on page.js, tipur.js, xterm.mjs and the
// style sheets):
//   node minify.mjs script|module|css IN OUT
// script: a classic script, whose top-level names stay (other scripts read
// them: tipur.js's createTipur); module: an ES module (only its exports are
// seen from outside, so its top-level names shrink too); css: a style sheet.
// Terser minifies the scripts, esbuild the style sheets (both pinned in
// package-lock.json). Licence comments (@license, @preserve, /*!) are kept,
// every other comment goes, and so does a source map's address (the site
// ships none). Neither tool writes eval or new Function into what it
// minifies, so the page's Content Security Policy holds.
import { readFileSync, writeFileSync } from 'node:fs';
import { transform } from 'esbuild';
import { minify } from 'terser';

const [kind, input, output] = process.argv.slice(2);
if (!['script', 'module', 'css'].includes(kind) || !input || !output) {
  console.error('usage: node minify.mjs script|module|css IN OUT');
  process.exit(2);
}
const source = readFileSync(input, 'utf8');
let result;
if (kind === 'css') {
  result = (await transform(source, { loader: 'css', minify: true, legalComments: 'inline', logLevel: 'error' })).code;
} else {
  const minified = await minify(source, {
    module: kind === 'module',
    ecma: 2020,
    compress: { passes: 2 },
    mangle: true,
    format: { comments: 'some' },
  });
  result = minified.code + '\n';
}
writeFileSync(output, result);
