// What the build wrote of the C++ side (tipur_web_facts): the page's shared
// values as the site's facts.js carries them, and the tables the browser tests
// compare the page with, so no test restates or parses a C++ header.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { siteDir } from './harness.mjs';

// The build folder the site was assembled in.
const buildDir = process.env.TIPUR_WEB_BUILD ?? dirname(siteDir);

// The tables: PC colours by name, the main menu's spans in each language
// (mainMenu.sk, mainMenu.en), the colours the screens draw in, the texts they
// keep the same (English) in every language; and the line a malformed main
// menu choice ends the program with (mainMenuFailure), as it writes it.
export const testFacts = JSON.parse(readFileSync(join(buildDir, 'facts/tests.json'), 'utf8'));

// The values the page and the C++ side share (columns, rows, the tone's
// constants, the page's words for each exit code).
export const siteFacts = (() => {
  const source = readFileSync(join(siteDir, 'facts.js'), 'utf8');
  const json = source.match(/^var tipurFacts = (\{.*\});$/m);
  if (!json) throw new Error('site/facts.js has no "var tipurFacts = {...};" line');
  return JSON.parse(json[1]);
})();
