// Typing and clicking inside the catalogue page, the way React sees a user do it.

async function waitFor<T>(find: () => T | null, what: string): Promise<T> {
  for (let tries = 0; tries < 200; tries++) {
    const found = find();
    if (found !== null) return found;
    await new Promise((done) => setTimeout(done, 10));
  }
  throw new Error(`catalogue play: ${what} not found`);
}

/** The input whose label reads exactly `label`. */
function control(root: HTMLElement, label: string): HTMLInputElement | null {
  for (const element of root.querySelectorAll("label")) {
    if (element.textContent !== label) continue;
    const target = element.htmlFor === "" ? null : document.getElementById(element.htmlFor);
    if (target instanceof HTMLInputElement) return target;
  }
  return null;
}

export async function type(root: HTMLElement, label: string, text: string): Promise<void> {
  const input = await waitFor(() => control(root, label), label);
  // React tracks the value through the prototype's setter; setting it there makes the input event count.
  Reflect.set(HTMLInputElement.prototype, "value", text, input);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  await settle();
}

export async function tick(root: HTMLElement, label: string): Promise<void> {
  (await waitFor(() => control(root, label), label)).click();
  await settle();
}

export async function press(root: HTMLElement, name: string): Promise<void> {
  const button = await waitFor(
    () => [...root.querySelectorAll("button")].find((candidate) => candidate.textContent === name) ?? null,
    name,
  );
  button.click();
  await settle();
}

/** Lets the scripted session answer and React paint. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 3; i++) await new Promise((done) => setTimeout(done, 0));
}
