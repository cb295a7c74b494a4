// The page inside the real web view, driven through WebKitWebDriver.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clearKeyring, freshUserDirs, programPath, requireDisplay } from "./support/program";
import { WebDriver, type Session } from "./support/webdriver";

describe("page in the program's web view", () => {
  const dirs = freshUserDirs();
  let driver: WebDriver;
  let session: Session;

  beforeAll(async () => {
    requireDisplay();
    await clearKeyring();
    driver = await WebDriver.start(dirs);
    session = await driver.newSession(programPath());
    await session.executeAsync(
      "const done = arguments[0]; const ready = () => document.readyState === 'complete' && document.querySelector('.signed-out'); (function poll() { ready() ? done(true) : setTimeout(poll, 50); })();",
    );
  });

  afterAll(async () => {
    await session?.close().catch(() => undefined);
    driver?.stop();
  });

  it("is the Arabic page from the private secure origin", async () => {
    const facts = await session.execute(
      "return { origin: location.origin, lang: document.documentElement.lang, dir: document.documentElement.dir, title: document.title, secure: window.isSecureContext, subtle: typeof crypto.subtle, text: document.body.innerText };",
    );
    expect(facts).toMatchObject({
      origin: "nuvrel-app://localhost",
      lang: "ar",
      dir: "rtl",
      title: "Nuvrel",
      secure: true,
      subtle: "object",
    });
    expect((facts as { text: string }).text).toContain("سجّل الدخول إلى خزنتك");
  });

  it("enforces the content policy: no injected inline script, no outside image", async () => {
    const outcome = await session.executeAsync(`
      const done = arguments[0];
      window.__injected = false;
      const script = document.createElement("script");
      script.textContent = "window.__injected = true";
      document.head.appendChild(script);
      const image = new Image();
      image.onload = () => done({ injected: window.__injected, image: "loaded" });
      image.onerror = () => done({ injected: window.__injected, image: "blocked" });
      image.src = "http://127.0.0.1:9/outside.png";
    `);
    expect(outcome).toEqual({ injected: false, image: "blocked" });
  });

  it("refuses an injected fetch to any address, the loopback bridge names included", async () => {
    const outcome = await session.executeAsync(`
      const done = arguments[0];
      const refused = [];
      document.addEventListener("securitypolicyviolation", (event) => refused.push(event.blockedURI));
      const attempt = (url) => fetch(url).then(() => "answered", () => "failed");
      Promise.all(["http://ipc.localhost/", "http://127.0.0.1:9/", "nuvrel-app://localhost/index.html"].map(attempt))
        .then((results) => setTimeout(() => done({ results, refused }), 200));
    `);
    expect(outcome).toEqual({
      results: ["failed", "failed", "failed"],
      refused: ["http://ipc.localhost/", "http://127.0.0.1:9/", "nuvrel-app://localhost/index.html"],
    });
  });

  it("ships its fonts and refuses to navigate away", async () => {
    const fonts = await session.executeAsync(`
      const done = arguments[0];
      Promise.all([document.fonts.load('16px "IBM Plex Sans Arabic"', "ج"), document.fonts.load('16px "JetBrains Mono"', "0")])
        .then(() => done({ arabic: document.fonts.check('16px "IBM Plex Sans Arabic"', "ج"), mono: document.fonts.check('16px "JetBrains Mono"', "0") }));
    `);
    expect(fonts).toEqual({ arabic: true, mono: true });

    await session.execute("location.href = 'https://example.com/'; return null;");
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(await session.execute("return location.origin;")).toBe("nuvrel-app://localhost");
  });

  it("keeps local storage across restarts", async () => {
    await session.execute("localStorage.setItem('nuvrel.theme', 'dark'); return null;");
    await session.close();
    session = await driver.newSession(programPath());
    const stored = await session.execute(
      "return { theme: localStorage.getItem('nuvrel.theme'), dark: document.documentElement.classList.contains('dark') };",
    );
    expect(stored).toEqual({ theme: "dark", dark: true });
  });
});
