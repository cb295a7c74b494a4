// Reading JSON that arrives from outside (the service, the host, the store): never throws.

/** The value of a JSON text; undefined when `text` is not text or not JSON (JSON has no undefined). */
export function readJson(text: unknown): unknown {
  if (typeof text !== "string") return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}
