import { describe, expect, it } from "vitest";
import { copyToClipboard, type PageClipboard } from "./clipboard";
import { deviceNameFor } from "./device";
import { FakeHost } from "../test-support/host-fake";
import {
  type KeyValueStorage,
  localSettings,
  offlineCopySetting,
  readDeviceId,
  rememberDeviceId,
  storageKeys,
  switchOfflineCopy,
} from "./local-settings";

class MapStorage implements KeyValueStorage {
  readonly map = new Map<string, string>();
  getItem(key: string): string | null {
    return this.map.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.map.set(key, value);
  }
}

const broken: KeyValueStorage = {
  getItem: () => {
    throw new Error("denied");
  },
  setItem: () => {
    throw new Error("denied");
  },
};

function storageWith(key: string, value: string | null): MapStorage {
  const storage = new MapStorage();
  if (value !== null) storage.setItem(key, value);
  return storage;
}

describe("local settings", () => {
  it.each([
    [
      "language",
      storageKeys.language,
      [
        ["en", "en"],
        ["ar", "ar"],
        ["EN", "auto"],
        ["", "auto"],
        [null, "auto"],
      ],
    ],
    [
      "theme",
      storageKeys.theme,
      [
        ["dark", "dark"],
        ["light", "light"],
        ["night", "system"],
        [null, "system"],
      ],
    ],
    [
      "fontSize",
      storageKeys.fontSize,
      [
        ["larger", "larger"],
        ["small", "small"],
        ["huge", "default"],
        [null, "default"],
      ],
    ],
    [
      "vaultSort",
      storageKeys.vaultSort,
      [
        ["default", "default"],
        ["importance", "importance"],
        ["name", "date"],
        [null, "date"],
      ],
    ],
    [
      "onboarded",
      storageKeys.onboarded,
      [
        ["1", true],
        ["true", false],
        [null, false],
      ],
    ],
  ] as const)("%s reads its values and falls back to its default", (name, key, rows) => {
    for (const [stored, expected] of rows) {
      expect(localSettings(storageWith(key, stored))[name]()).toBe(expected);
    }
  });

  it("reads the defaults from storage that cannot be read, and drops writes it refuses", () => {
    const settings = localSettings(broken);
    expect([
      settings.language(),
      settings.theme(),
      settings.fontSize(),
      settings.vaultSort(),
      settings.onboarded(),
      settings.deviceId(),
    ]).toEqual(["auto", "system", "default", "date", false, null]);
    expect(() => settings.setTheme("dark")).not.toThrow();
    expect(localSettings(null).generator().mode).toBe("password");
  });

  it("lays stored generator members over the defaults", () => {
    const read = (value: string) => localSettings(storageWith(storageKeys.generator, value)).generator();
    expect(
      read(
        '{"mode":"passphrase","password":{"length":"7.6","symbols":false},"passphrase":{"words":99,"separator":"+"}}',
      ),
    ).toEqual({
      mode: "passphrase",
      password: { length: 8, upper: true, lower: true, digits: true, symbols: false, excludeSimilar: true },
      passphrase: { words: 8, separator: "-", capitalize: false, includeDigit: false },
    });
    expect(read('{"password":{"length":"x"},"passphrase":{"words":4.4,"separator":" "}}').password.length).toBe(20);
    expect(read('{"passphrase":{"words":4.4,"separator":" "}}').passphrase).toMatchObject({ words: 4, separator: " " });
    expect(read("[1]")).toEqual(read("not json"));
    expect(read('{"mode":"Passphrase"}').mode).toBe("password");
  });

  it("writes what the screens set", () => {
    const storage = new MapStorage();
    const settings = localSettings(storage);
    settings.setLanguage("en");
    settings.setOnboarded();
    settings.setGenerator(settings.generator());
    expect(storage.map.get(storageKeys.language)).toBe("en");
    expect(storage.map.get(storageKeys.onboarded)).toBe("1");
    expect(JSON.parse(storage.map.get(storageKeys.generator) ?? "null")).toEqual(settings.generator());
  });
});

describe("the offline-copy setting", () => {
  it.each([
    ["off", false],
    ["on", true],
    ["", true],
    ["OFF", true],
    [null, true],
  ])("stored %j reads as on: %s", (stored, on) => {
    expect(offlineCopySetting(storageWith(storageKeys.offlineCopy, stored)).get()).toBe(on);
  });

  it("switching off deletes the copy at once; switching on runs a forced synchronisation", async () => {
    const storage = new MapStorage();
    const setting = offlineCopySetting(storage);
    const calls: string[] = [];
    const effects = {
      deleteCopy: async () => void calls.push("delete"),
      sync: async (force: boolean) => void calls.push(`sync ${force}`),
    };
    await switchOfflineCopy(setting, false, effects);
    expect([storage.map.get(storageKeys.offlineCopy), setting.get()]).toEqual(["off", false]);
    await switchOfflineCopy(setting, true, effects);
    expect([storage.map.get(storageKeys.offlineCopy), setting.get()]).toEqual(["on", true]);
    expect(calls).toEqual(["delete", "sync true"]);
  });
});

describe("the device id", () => {
  const upper = "5D41402A-BC4B-4A76-B971-9D911017C592";
  it.each([
    [upper, upper],
    ["5d41402a-bc4b-1a76-0971-9d911017c592", "5d41402a-bc4b-1a76-0971-9d911017c592"],
    ["5d41402a-bc4b-4a76-b971-9d911017c59", null],
    [` ${upper}`, null],
    ["", null],
  ])("stored %j reads as %j", (stored, expected) => {
    expect(readDeviceId(storageWith(storageKeys.deviceId, stored))).toBe(expected);
  });

  it("is kept after actions whose status names one, and never removed", () => {
    const storage = new MapStorage();
    rememberDeviceId(storage, { state: "locked", deviceId: upper });
    expect(readDeviceId(storage)).toBe(upper);
    rememberDeviceId(storage, { state: "signed-out", deviceId: null });
    rememberDeviceId(storage, { state: "unlocked", deviceId: "not-an-id" });
    expect(readDeviceId(storage)).toBe(upper);
  });
});

describe("the device name", () => {
  it.each([
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36", "Windows"],
    ["something windows something", "Windows"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", "macOS"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "Linux"],
    ["Mozilla/5.0 (X11; FreeBSD amd64)", "Desktop"],
  ])("%s gives %s", (agent, word) => {
    expect(deviceNameFor(agent)).toBe(`Nuvrel \u2014 ${word}`);
  });
});

describe("copying without the host", () => {
  function fakeClipboard(readable = true) {
    const state = { text: "", timers: [] as Array<() => void> };
    const clipboard: PageClipboard = {
      writeText: async (text) => void (state.text = text),
      readText: async () => {
        if (!readable) throw new Error("not allowed");
        return state.text;
      },
    };
    const setTimer = (run: () => void, ms: number) => {
      expect(ms).toBe(30_000);
      state.timers.push(run);
    };
    const fire = async () => {
      for (const run of state.timers.splice(0)) run();
      await new Promise((resolve) => setTimeout(resolve, 0));
    };
    return { state, clipboard, setTimer, fire };
  }

  it.each([
    ["clears its own text once", true, null, ""],
    ["leaves text copied since", true, "other", "other"],
    ["leaves the clipboard alone when reading is not permitted", false, null, "secret"],
  ])("%s", async (_, readable, copiedSince, expected) => {
    const c = fakeClipboard(readable);
    await copyToClipboard("secret", { clipboard: c.clipboard, setTimer: c.setTimer });
    expect(c.state.text).toBe("secret");
    if (copiedSince !== null) c.state.text = copiedSince;
    await c.fire();
    expect(c.state.text).toBe(expected);
  });

  it("schedules nothing for an empty text; inside the host the host copies", async () => {
    const c = fakeClipboard();
    await copyToClipboard("", { clipboard: c.clipboard, setTimer: c.setTimer });
    expect(c.state.timers).toEqual([]);
    const host = new FakeHost();
    await copyToClipboard("secret", { host, clipboard: c.clipboard });
    expect(host.calls).toEqual([{ name: "clipboard_copy", args: { text: "secret" } }]);
    expect(c.state.timers).toEqual([]);
    host.failing.add("clipboard_copy");
    await expect(copyToClipboard("secret", { host })).rejects.toThrow("host refused");
  });
});
