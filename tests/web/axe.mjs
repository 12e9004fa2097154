// axe-core, from the pinned npm package, run in a page of the game by the
// tests (never part of the site): what it finds at the moment, as
// { violations, incomplete }, each a list of { rule, impact, target, summary }.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from './harness.mjs';

const kAxeSource = readFileSync(join(repoRoot, 'node_modules/axe-core/axe.min.js'), 'utf8');

// Runs every rule axe runs by default on the whole page. In the game's own
// palette the terminal's cells are left out of the contrast rule
// (`terminalContrast: false`: its colours are the game's); otherwise nothing
// is left out.
export async function axeFindings(game, { terminalContrast = true } = {}) {
  if (!(await game.page.evaluate(() => typeof window.axe !== 'undefined'))) await game.page.evaluate(kAxeSource);
  return JSON.parse(
    await game.page.evaluate(async (withTerminal) => {
      const kinds = ['violations', 'incomplete'];
      const all = await window.axe.run(document, {
        resultTypes: kinds,
        rules: { 'color-contrast': { enabled: withTerminal } },
      });
      const results = [all];
      if (!withTerminal) {
        results.push(
          await window.axe.run(
            { include: [document], exclude: [['#terminal .xterm-rows']] },
            { resultTypes: kinds, runOnly: { type: 'rule', values: ['color-contrast'] } },
          ),
        );
      }
      const found = { violations: [], incomplete: [] };
      for (const result of results) {
        for (const kind of kinds) {
          for (const rule of result[kind]) {
            for (const node of rule.nodes) {
              found[kind].push({
                rule: rule.id,
                impact: node.impact,
                target: node.target.join(' '),
                summary: node.failureSummary ?? '',
                why: [...node.any, ...node.all, ...node.none].map((check) => check.message).join(' / '),
              });
            }
          }
        }
      }
      return JSON.stringify(found);
    }, terminalContrast),
  );
}
