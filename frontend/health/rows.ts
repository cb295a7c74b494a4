// One opened item as a health row. The password is judged and digested here and goes no further.
import { passwordDigest, type DigestKey } from "./digest";
import type { HealthRow } from "./report";
import { ignoredFindings, isUnsafeAddress, isWeak, passwordChangedTime } from "./rules";

const textOf = (value: unknown): string => (typeof value === "string" ? value : "");

/** Null for anything but a login (a payload without `kind` is one). */
export async function healthRow(
  key: DigestKey,
  id: string,
  payload: Readonly<Record<string, unknown>>,
  updatedAt: string,
): Promise<HealthRow | null> {
  const kind = payload.kind ?? "login";
  if (kind !== "login") return null;
  const password = textOf(payload.password);
  return {
    id,
    weak: isWeak(password),
    digest: password === "" ? null : await passwordDigest(key, password),
    changedAt: passwordChangedTime(payload.passwordChangedAt, updatedAt),
    unsafeAddress: isUnsafeAddress(textOf(payload.url)),
    ignored: ignoredFindings(payload.healthIgnored),
  };
}
