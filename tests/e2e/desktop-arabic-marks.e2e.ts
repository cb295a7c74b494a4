// Arabic marks in the program's own web view: a word with harakat must draw its letters exactly where the same word
// without them draws them; WebKitGTK once dropped such words below the line when the fonts split a phrase into runs.
import { execFile } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { freshUserDirs, programPath, requireDisplay } from "./support/program";
import { WebDriver, type Session } from "./support/webdriver";

const run = promisify(execFile);

// Each phrase as the interface writes it, and the same letters without marks.
const phrases = [
  { marked: "جارٍ التحميل…", plain: "جار التحميل…" },
  { marked: "سجّل الدخول", plain: "سجل الدخول" },
  { marked: "مُعدّ للعمل", plain: "معد للعمل" },
  { marked: "بضع ثوانٍ على حاسوبك", plain: "بضع ثوان على حاسوبك" },
] as const;

interface Box {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

/** Dark pixels of one box of the screenshot, as a set of "x,y" relative to the box. */
async function ink(png: string, box: Box): Promise<Set<string>> {
  const { stdout } = await run(
    "convert",
    [png, "-crop", `${box.width}x${box.height}+${box.x}+${box.y}`, "-colorspace", "gray", "-depth", "8", "gray:-"],
    { encoding: "buffer", maxBuffer: 64 * 1024 * 1024 },
  );
  const dark = new Set<string>();
  for (let i = 0; i < stdout.length; i++) {
    if (stdout[i]! < 110) dark.add(`${String(i % box.width)},${String(Math.floor(i / box.width))}`);
  }
  return dark;
}

/** Where the page's top-left corner is on the screen: the first pixel of the pure red square drawn there. */
async function marker(png: string): Promise<{ x: number; y: number }> {
  const { stdout: size } = await run("identify", ["-format", "%w", png], { encoding: "utf8" });
  const width = Number(size);
  const { stdout } = await run("convert", [png, "-depth", "8", "rgb:-"], {
    encoding: "buffer",
    maxBuffer: 256 * 1024 * 1024,
  });
  for (let i = 0; i + 2 < stdout.length; i += 3) {
    if (stdout[i] === 255 && stdout[i + 1] === 0 && stdout[i + 2] === 0) {
      const pixel = i / 3;
      return { x: pixel % width, y: Math.floor(pixel / width) };
    }
  }
  throw new Error("the page's corner mark is not on the screen");
}

describe("Arabic marks in the program's web view", () => {
  const dirs = freshUserDirs();
  let driver: WebDriver;
  let session: Session;

  beforeAll(async () => {
    requireDisplay();
    driver = await WebDriver.start(dirs);
    session = await driver.newSession(programPath());
    await session.executeAsync(
      "const done = arguments[0]; (function poll() { document.readyState === 'complete' && document.getElementById('root')?.firstChild ? done(true) : setTimeout(poll, 50); })();",
    );
  });

  afterAll(async () => {
    await session?.close().catch(() => undefined);
    driver?.stop();
  });

  it("keeps the letters of a marked word where the unmarked word has them", async () => {
    // Drawn with the page's own style sheet and fonts, over everything, black on white.
    const boxes = (await session.executeAsync(
      `const [phrases, done] = arguments;
      const sheet = document.createElement("div");
      sheet.style.cssText = "position:fixed;inset:0;z-index:2147483647;background:#fff;color:#000;padding:8px;font-size:40px;line-height:2;direction:rtl";
      for (const [index, phrase] of phrases.entries()) {
        for (const kind of ["marked", "plain"]) {
          const line = document.createElement("div");
          line.dataset.line = kind + index;
          line.style.cssText = "width:640px;height:80px;overflow:hidden";
          line.textContent = phrase[kind];
          sheet.appendChild(line);
        }
      }
      const corner = document.createElement("div");
      corner.style.cssText = "position:fixed;left:0;top:0;width:8px;height:8px;background:#f00";
      sheet.appendChild(corner);
      document.body.appendChild(sheet);
      const all = phrases.flatMap((p) => [p.marked, p.plain]).join(" ");
      Promise.all([document.fonts.load('400 40px "IBM Plex Sans Arabic"', all), document.fonts.ready]).then(() =>
        requestAnimationFrame(() => requestAnimationFrame(() => done(
          [...sheet.children].filter((line) => line !== corner).map((line) => {
            const r = line.getBoundingClientRect();
            return { line: line.dataset.line, x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };
          }),
        ))),
      );`,
      [phrases.map((p) => ({ marked: p.marked, plain: p.plain }))],
    )) as unknown as (Box & { line: string })[];
    // From the X screen: the web view draws without GPU compositing, and WebDriver's snapshots wait for it forever.
    const png = join(mkdtempSync(join(tmpdir(), "nuvrel-marks-")), "screen.png");
    await run("import", ["-window", "root", png]);
    const origin = await marker(png);

    const box = (line: string): Box => {
      const found = boxes.find((b) => b.line === line);
      if (found === undefined) throw new Error(`no line ${line}`);
      return { ...found, x: found.x + origin.x, y: found.y + origin.y };
    };
    for (const [index, phrase] of phrases.entries()) {
      const plain = await ink(png, box(`plain${String(index)}`));
      const marked = await ink(png, box(`marked${String(index)}`));
      expect(plain.size, phrase.plain).toBeGreaterThan(200);
      // Marks only add ink: nearly every letter pixel of the plain phrase is dark in the marked one too.
      const kept = [...plain].filter((pixel) => marked.has(pixel)).length / plain.size;
      expect(kept, `${phrase.marked} against ${phrase.plain}`).toBeGreaterThan(0.9);
    }
  });
});
