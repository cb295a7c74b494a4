// `make catalogue`: every state as PNG files plus an index page that shows them side by side.
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { expect, it } from "vitest";
import { allVisits, axeFindings, chosenStates, fileName, openCatalogue, visitAll, type AxeFinding } from "./render";

const out = resolve(import.meta.dirname, "../../build/catalogue");

function indexPage(states: readonly string[]): string {
  const rows = states
    .map((state) => {
      const cells = ["ar", "en"]
        .flatMap((lang) => ["light", "dark"].map((theme) => ({ lang, theme })))
        .map(({ lang, theme }) =>
          ["wide", "narrow"]
            .map((width) => {
              const file = `${state}.${lang}.${theme}.${width}.png`;
              return `<figure><a href="${file}"><img src="${file}" loading="lazy" alt="${file}"></a><figcaption>${lang} ${theme} ${width}</figcaption></figure>`;
            })
            .join(""),
        )
        .join("");
      return `<section><h2 id="${state}">${state}</h2><div class="row">${cells}</div></section>`;
    })
    .join("\n");
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Nuvrel screen catalogue</title>
<style>body{font-family:sans-serif;margin:1rem;background:#eee}.row{display:flex;gap:.75rem;overflow-x:auto;align-items:flex-start}
figure{margin:0;background:#fff;padding:.25rem}img{height:380px;display:block}figcaption{font-size:12px;text-align:center}</style></head>
<body><h1>Nuvrel screen catalogue</h1><nav>${states.map((s) => `<a href="#${s}">${s}</a>`).join(" · ")}</nav>
${rows}</body></html>`;
}

it("renders every screen state", async () => {
  if ((process.env.CATALOGUE_ONLY ?? "") === "") rmSync(out, { recursive: true, force: true });
  mkdirSync(out, { recursive: true });
  const catalogue = await openCatalogue();
  const findings: AxeFinding[] = [];
  try {
    // CATALOGUE_ONLY=<prefix>[,<prefix>...] renders only the states whose names start so (e.g. "app-,sign-in").
    const visits = allVisits(chosenStates(catalogue.states));
    const started = Date.now();
    // axe adds about two thirds to the time of each picture; `make test` checks every state in both languages
    // (one theme and width each), and CATALOGUE_AXE=1 checks every picture here too.
    const withAxe = process.env.CATALOGUE_AXE === "1";
    await visitAll(catalogue, visits, async (page, visit) => {
      await page.screenshot({ path: join(out, fileName(visit)) });
      if (withAxe) findings.push(...(await axeFindings(page, visit)));
    });
    writeFileSync(join(out, "index.html"), indexPage(chosenStates(catalogue.states)));
    console.log(
      `catalogue: ${String(visits.length)} pictures of ${String(catalogue.states.length)} states${withAxe ? ", each checked with axe," : ""} in ${String(Math.round((Date.now() - started) / 1000))} s → ${out}/index.html`,
    );
  } finally {
    await catalogue.close();
  }
  for (const finding of findings)
    console.log(`axe ${finding.impact}: ${finding.id} at ${fileName(finding.visit)}: ${finding.targets.join(", ")}`);
  expect(findings).toEqual([]);
});
